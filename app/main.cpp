// pelicast / gannetcast: the desktop program of one device profile. The
// settings come from settings.ini; files given as arguments (as a file
// manager passes them) go into the list.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/button_images.h"
#include "app/desktop_notifier.h"
#include "app/desktop_services.h"
#include "app/file_list_model.h"
#include "app/look.h"
#include "app/logind_power.h"
#include "app/main_window.h"
#include "app/post_batch_actions.h"
#include "app/program_arguments.h"
#include "app/stop_signals.h"
#include "convert/conversion_worker.h"
#include "batch/saved_file_list.h"
#include "batch/stop_signals.h"
#include "convert/statistics_file.h"
#include "settings/program_folders.h"
#include "settings/settings_file.h"
#include "settings/version.h"

// Ctrl+C, a closed terminal and a polite kill are caught from the start,
// before the libraries start up; one that comes before the window is there
// closes it as soon as it is.
ENGINE_CATCH_STOP_SIGNALS_AT_START;

namespace {

// Prints where the program found its help pages and its settings file, and
// how many files its list holds; false when the help pages are missing.
bool ReportFolders(const std::filesystem::path& help, const std::filesystem::path& settingsFile,
                   int files) {
    const std::filesystem::path index = help / "index.html";
    std::error_code ec;
    const bool found = std::filesystem::is_regular_file(index, ec);
    std::printf("help: %s\nsettings: %s\nfiles: %d\n", index.c_str(), settingsFile.c_str(), files);
    if (!found) std::fprintf(stderr, "the help pages are missing from %s\n", help.c_str());
    std::fflush(stdout);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const settings::DeviceProfile& profile = settings::ActiveProfile();
    const std::string program = profile.programName;
    // These answer without a display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", settings::VersionLine(program).c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(app::DesktopUsageText(program).c_str(), stdout);
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(profile.programName));
    QApplication::setDesktopFileName(QString::fromLatin1(profile.programName));
    QApplication::setWindowIcon(app::ProgramIcon(app::LookOf(profile).colourA));

    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1)) args.push_back(arg.toStdString());
    app::ProgramArguments arguments;
    if (auto error = app::ParseProgramArguments(args, arguments)) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error->c_str(),
                     app::DesktopUsageText(program).c_str());
        return 2;
    }

    // What killed runs of these programs left in the temporary folder.
    engine::RemoveStaleStatistics();
    const std::filesystem::path exeDir = settings::ExecutableDir();
    app::MainWindow::Parts parts;
    parts.settingsFile = settings::SettingsFilePath(profile, exeDir);
    // A check changes nothing: no output folder made, no settings or list
    // written, no list taken over.
    parts.settings = arguments.selfCheck
                         ? settings::ReadSettings(profile, parts.settingsFile, settings::DocumentsFolder())
                         : settings::LoadSettings(profile, parts.settingsFile, settings::DocumentsFolder());
    std::filesystem::path listFile = engine::FileListPathBeside(parts.settingsFile, program);
    // The list both programs once kept in one file comes to the program
    // whose rows it holds.
    const std::optional<std::filesystem::path> shared = engine::SharedListToTakeOver(
        listFile, profile.kind, parts.settingsFile.parent_path() == settings::UserSettingsFolder(profile));
    if (shared && (arguments.selfCheck || !engine::TakeOverSharedList(*shared, listFile))) listFile = *shared;
    if (!arguments.selfCheck) parts.listFile = listFile;
    parts.help.folder = settings::HelpFolder(profile, exeDir);
    const std::filesystem::path helpFolder = parts.help.folder;
    const std::filesystem::path settingsFile = parts.settingsFile;
    app::DesktopPrompts prompts(profile, parts.help);
    app::LogindPowerService power;
    app::DesktopPostBatchActions::Services services;
    services.device = profile.kind;
    services.power = &power;
    app::DesktopPostBatchActions actions(std::move(services));
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.makeEngine = [&profile](int32_t encoderThreads) {
        return std::make_unique<engine::WorkerEngine>(profile.kind, encoderThreads);
    };
    const app::Look& look = app::LookOf(profile);
    app::DesktopNotifier notifier(QDBusConnection::sessionBus(), look.productTitle,
                                  QString::fromLatin1(profile.programName),
                                  app::ProgramIconImage(look.colourA, 64));
    parts.notifier = &notifier;

    app::MainWindow window(profile, std::move(parts));
    // A check shows the stored rows without keeping the list.
    if (arguments.selfCheck) window.Model()->AddRows(engine::LoadFileList(listFile).rows);
    window.show();
    // Told to end while a file converts: that file is finished first.
    app::StopSignals stopSignals([&window] { window.CloseForStop(); });
    if (!arguments.files.empty()) {
        QStringList paths;
        for (const std::string& file : arguments.files)
            paths << QFileInfo(QString::fromStdString(file)).absoluteFilePath();
        window.AddPaths(paths);
    }
    if (arguments.selfCheck) {
        QTimer::singleShot(0, &window, [&] {
            QApplication::exit(ReportFolders(helpFolder, settingsFile, window.Model()->rowCount()) ? 0 : 1);
        });
    }
    return QApplication::exec();
}
