// Renders the main window with a few rows, the settings dialog's two pages,
// "Next step", the failed-files notice, the About box and the help window of
// both programs to PNG files:
//   app_screenshots OUTPUT_FOLDER
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPixmap>
#include <cstdio>

#include "app/button_images.h"
#include "app/failed_files_dialog.h"
#include "app/help_window.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/look.h"
#include "app/main_window.h"
#include "app/next_step_dialog.h"
#include "app/settings_dialog.h"
#include "app/status_line.h"
#include "settings/program_folders.h"
#include "settings/settings_file.h"

namespace {

// Answers every prompt the window could raise by declining: empty file and folder choices, no
// edited settings or row choice, no next step, and a refusal to close during conversion. None of
// these prompts opens a dialog, so rendering does not wait for input.
class NoPrompts : public app::WindowPrompts {
public:
    QStringList ChooseInputFiles(QWidget*) override { return {}; }
    QString ChooseOutputFolder(QWidget*, const QString&) override { return {}; }
    std::optional<settings::ConversionSettings> EditSettings(
        QWidget*, const settings::ConversionSettings&) override {
        return std::nullopt;
    }
    std::optional<app::RowChoice> EditRowTracks(QWidget*, const QString&, const media::TrackPreferences&,
                                                const app::RowChoice&) override {
        return std::nullopt;
    }
    void ShowFailedNotice(QWidget*, const QStringList&) override {}
    std::optional<app::NextStepChoice> AskNextStep(QWidget*, const std::vector<app::DeviceDrive>&,
                                                   int, const std::string&) override {
        return std::nullopt;
    }
    bool ConfirmCloseDuringConversion(QWidget*) override { return false; }
    void ShowAbout(QWidget*) override {}
    void OpenUrl(QWidget*, const QUrl&) override {}
};

// Completes every file at once, except those whose name says "broken".
class ScriptedEngine : public engine::ConversionEngine {
public:
    // Any input whose path contains "broken" fails to open with EINVAL, which gives the batch one
    // failed row.
    media::Result OpenInput(const std::string& input) override {
        if (input.find("broken") == std::string::npos) return media::Result::Ok();
        return media::Result::Failure(EINVAL, "not a media file");
    }
    // Start only keeps the progress sink; Render's loop feeds it, and End clears it.
    media::Result Start(const std::string&, const settings::JobParams&, engine::ProgressSink& s) override {
        sink = &s;
        return media::Result::Ok();
    }
    void End() override { sink = nullptr; }
    engine::ProgressSink* sink = nullptr;
};

// The window's one lane, converting with the scripted engine.
class EngineRef : public engine::ConversionEngine {
public:
    // Forwards each call to the shared ScriptedEngine, so every engine the window makes reports to
    // the one sink that Render drives; the window owns only this wrapper.
    explicit EngineRef(ScriptedEngine& engine) : engine_(engine) {}
    media::Result OpenInput(const std::string& input) override { return engine_.OpenInput(input); }
    media::Result Start(const std::string& output, const settings::JobParams& params, engine::ProgressSink& s) override {
        return engine_.Start(output, params, s);
    }
    void End() override { engine_.End(); }

private:
    ScriptedEngine& engine_;
};

// Shows the widget and processes pending events so that it is laid out before the grab. It prints
// "wrote" or "FAILED" with the path, hides the widget again and returns whether the save
// succeeded.
bool Save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(file, "PNG", 0);  // lossless, packed tightest
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toLocal8Bit().constData());
    w.hide();
    return ok;
}

// Builds a main window for one profile with default settings, a fixed output folder, the scripted
// engine and the declining prompts. It then saves each screen as dir/NAME-SCREEN.png, NAME being
// the profile's program name, and returns false if any save failed.
bool Render(const settings::DeviceProfile& profile, const QString& dir) {
    const QString name = QString::fromLatin1(profile.programName);
    bool ok = true;
    NoPrompts prompts;
    ScriptedEngine engine;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(profile);
    parts.settings.outputFolder = "/home/user/Videos/" + std::string(profile.defaultFolderName) + "/";
    // Every lane the window asks for, whatever its number, wraps the same engine.
    parts.makeEngine = [&engine](int32_t) { return std::make_unique<EngineRef>(engine); };
    parts.prompts = &prompts;
    parts.screen = QRect(0, 0, 1024, 768);
    {
        // The window and every dialog parented to it live in this block, so all are destroyed
        // before Render returns.
        app::MainWindow window(profile, parts);
        window.Model()->AddFiles({"/home/user/Movies/Holiday.AVI",
                                  "/home/user/Movies/broken-concert.mkv",
                                  "/home/user/Movies/interview.wmv"});
        // A batch run to its end, then one more row added.
        window.Batch().Start();
        // The loop runs while a sink is set. End clears it and each Start sets it anew, so the
        // loop ends once no conversion holds a sink.
        while (engine.sink) {
            engine.sink->OnProgress(100, 1);
            QApplication::processEvents();
        }
        // An extra pass handles the events queued by the last report before the fourth row is
        // added.
        QApplication::processEvents();
        window.Model()->AddFiles({"/home/user/Movies/clip.mpg"});
        // Row 1 is broken-concert.mkv, selected so that the picture shows a selected row.
        window.List()->selectionModel()->setCurrentIndex(
            window.Model()->index(1, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Fixed sample texts fill both sides of the status line, since no conversion is running
        // now.
        window.Status()->SetText(QStringLiteral("(4/4)  clip.mpg  42%"));
        window.Status()->SetRightText(QStringLiteral("about 3 min left"));
        window.UpdateCommandStates();
        ok &= Save(window, dir + "/" + name + "-main.png");

        // The settings dialog opens on the window's settings; ShowPage(1) switches to the second
        // page for the tracks picture.
        app::SettingsDialog settingsDialog(profile, parts.settings, nullptr, &window);
        ok &= Save(settingsDialog, dir + "/" + name + "-settings.png");
        settingsDialog.ShowPage(1);
        ok &= Save(settingsDialog, dir + "/" + name + "-settings-tracks.png");

        const app::Look& look = app::LookOf(profile);
        std::vector<app::DeviceDrive> drives;
        // One sample volume per profile kind, numbered 2 to match the drive number passed to the
        // dialog.
        if (profile.kind == settings::DeviceKind::Psp)
            drives = {{QStringLiteral("PSP memory stick (sdb1)"), 2, "/media/user/PSP"}};
        else
            drives = {{QStringLiteral("JOHN'S IPOD"), 2, "/media/user/JOHN'S IPOD"}};
        // Drive 2 is preselected and no message function is given.
        app::NextStepDialog next(profile, look.productTitle, look.deviceAction, drives, 2, nullptr,
                                 &window);
        ok &= Save(next, dir + "/" + name + "-next-step.png");

        // The failed-files notice lists one fixed failure line for the broken file.
        app::FailedFilesDialog failed(look.productTitle, QUrl(QStringLiteral("file:///help")), nullptr,
                                      {QStringLiteral("broken-concert.mkv: not a media file")}, &window);
        ok &= Save(failed, dir + "/" + name + "-failed-files.png");

        app::AboutDialog about(look.aboutCaption, look.aboutText, app::ProgramIcon(look.colourA),
                               QUrl(QStringLiteral("file:///help/about.html")), nullptr, &window);
        ok &= Save(about, dir + "/" + name + "-about.png");

        // The help pages beside this tool in the build folder.
        const std::filesystem::path pages = settings::HelpFolder(profile, settings::ExecutableDir());
        // The help window loads index.html from the help folder resolved relative to the running
        // executable's folder.
        app::HelpWindow help(look.productTitle + QStringLiteral(" Help"),
                             QUrl::fromLocalFile(QString::fromStdString((pages / "index.html").string())), &window);
        ok &= Save(help, dir + "/" + name + "-help.png");
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application object is made first because it removes the toolkit's own options from argc
    // and argv; only then is exactly one argument, the output folder, required, else usage goes to
    // stderr with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // mkpath creates the folder and any missing parents. Its result is not checked, so a failure
    // shows up as FAILED saves.
    QDir().mkpath(dir);
    // Both profiles are rendered even if the first fails; the status is 1 when any picture failed
    // and 0 when all were written.
    bool ok = Render(settings::IpodProfile(), dir);
    ok &= Render(settings::PspProfile(), dir);
    return ok ? 0 : 1;
}
