// pelicast / gannetcast: the desktop program of one device profile. Takes
// no arguments; the settings come from settings.ini.
#include <QApplication>

#include "app/button_images.h"
#include "app/desktop_services.h"
#include "app/look.h"
#include "app/logind_power.h"
#include "app/main_window.h"
#include "app/post_batch_actions.h"
#include "engine/conversion_worker.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const settings::DeviceProfile& profile = settings::ActiveProfile();
    QApplication::setApplicationName(QString::fromLatin1(profile.programName));
    QApplication::setWindowIcon(app::ProgramIcon(app::LookOf(profile).colourA));

    const std::filesystem::path exeDir = settings::ExecutableDir();
    app::MainWindow::Parts parts;
    parts.settingsFile = settings::SettingsFilePath(profile, exeDir);
    parts.settings = settings::LoadSettings(profile, parts.settingsFile, settings::DocumentsFolder());
    parts.help.folder = exeDir / "help";
    app::DesktopPrompts prompts(profile, parts.help);
    engine::WorkerEngine engine(profile.deviceMode());
    // No desktop here offers a library service that takes files from other
    // programs: pelicast shows its library choice disabled, with the reason.
    engine::NoMediaLibrary library;
    prompts.SetLibrary(&library);
    app::LogindPowerService power;
    app::DesktopPostBatchActions::Services services;
    services.library = &library;
    services.power = &power;
    app::DesktopPostBatchActions actions(std::move(services));
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.engine = &engine;

    app::MainWindow window(profile, std::move(parts));
    window.show();
    return QApplication::exec();
}
