/*
 * Supplies the test doubles that a window test hands to app::MainWindow, and the WindowTest
 * fixture that builds the window around them. FakeEngine keeps the ProgressSink it is given in
 * Start until End. The test then drives that sink through Report, Fail, Warn and Note, as a worker
 * thread would. FakePrompts and FakeActions add a tag to their log for each call and answer from
 * fields the test set beforehand. Make must run before the other helpers, because AddRows, Names,
 * Focus and the rest dereference window. TearDown destroys the window, clears the clipboard and
 * settles the event queue before the next test.
 */
#include "tests/app/window_fixture.h"
#include "tests/support/engine_ref.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>

#include "app/file_list_model.h"
#include "app/file_list_view.h"

namespace app_test {

media::Result FakeEngine::OpenInput(const std::string& inputPath) {
    opened.push_back(inputPath);
    // Only the substring decides the result: "/in/unopenable.avi" fails with EINVAL and any other
    // path opens. The path is recorded in opened in both cases, so a test can count failed
    // attempts too.
    if (inputPath.find("unopenable") == std::string::npos) return media::Result::Ok();
    return media::Result::Failure(EINVAL, "not a media file");
}

media::Result FakeEngine::Start(const std::string& outputPath, const settings::JobParams&,
                                engine::ProgressSink& sink) {
    started.push_back(outputPath);
    // The sink is held by address only, so it must outlive the running file. End clears it, so a
    // report made after End is flagged instead of reaching a sink that is gone.
    sink_ = &sink;
    return media::Result::Ok();
}

void FakeEngine::End() {
    ++ends;
    sink_ = nullptr;
}

bool FakeEngine::Report(int32_t percent) {
    if (!sink_) {
        ADD_FAILURE() << "no file is running";
        return false;
    }
    // Returns the sink's own bool answer, so a test can see how the window replied to the
    // progress.
    return sink_->OnProgress(percent, 1);
}

void FakeEngine::Fail(const std::string& reason) {
    if (!sink_) {
        ADD_FAILURE() << "no file is running";
        return;
    }
    sink_->OnFailure(reason, 1);
}

void FakeEngine::Warn(const std::string& text) {
    // Warnings and notes are passed on without a return value. A call with no running file is
    // marked by the same nonfatal failure as in Report and Fail.
    if (sink_) sink_->OnWarning(text);
    else ADD_FAILURE() << "no file is running";
}

void FakeEngine::Note(const std::string& words) {
    if (sink_) sink_->OnNote(words);
    else ADD_FAILURE() << "no file is running";
}

QStringList FakePrompts::ChooseInputFiles(QWidget*) {
    log.push_back("add-dialog");
    return filesToAdd;
}

QString FakePrompts::ChooseOutputFolder(QWidget*, const QString&) {
    log.push_back("folder-picker");
    return folderToChoose;
}

std::optional<settings::ConversionSettings> FakePrompts::EditSettings(
    QWidget*, const settings::ConversionSettings&) {
    log.push_back("settings");
    // Always answers as a cancelled dialog would; only the call itself is logged.
    return std::nullopt;
}

std::optional<app::RowChoice> FakePrompts::EditRowTracks(QWidget*, const QString& inputPath,
                                                          const media::TrackPreferences& preferences,
                                                          const app::RowChoice& current) {
    log.push_back("tracks");
    tracksInput = inputPath;
    tracksPreferences = preferences;
    tracksCurrent = current;
    // The three arguments are kept so a test can check what the dialog was opened with. The answer
    // is rowChoice, which is empty unless the test set it.
    return rowChoice;
}

void FakePrompts::ShowFailedNotice(QWidget*, const QStringList& list) {
    log.push_back("failed-notice");
    failures = list;
}

std::optional<app::NextStepChoice> FakePrompts::AskNextStep(QWidget*,
                                                            const std::vector<app::DeviceDrive>&,
                                                            int pspDrive,
                                                            const std::string& pspDrivePath) {
    log.push_back("next-step");
    askedDrive = pspDrive;
    askedDrivePath = pspDrivePath;
    return nextStep;
}

bool FakePrompts::ConfirmCloseDuringConversion(QWidget*) {
    log.push_back("confirm-close");
    // The hook runs before the answer is returned, so a test can act while the window is still
    // waiting inside this call.
    if (whileAskingToClose) whileAskingToClose();
    return confirmClose;
}

void FakePrompts::ShowAbout(QWidget*) { log.push_back("about"); }
// Logged as one entry that holds the URL, for example "url " followed by the URL's string form.
void FakePrompts::OpenUrl(QWidget*, const QUrl& url) { log.push_back("url " + url.toString().toStdString()); }

void FakeActions::OpenOutputFolder(const std::string& folder) { log.push_back("open-folder " + folder); }

void FakeActions::AddToLibrary(const app::DeviceDrive& ipod, const std::string&,
                               const std::vector<engine::FileListEntry>& rows) {
    log.push_back("library");
    ipodPath = ipod.path;
    // Only output names are kept. They are appended across calls, so rowsHanded gathers the rows
    // given to both AddToLibrary and CopyToDevice.
    for (const auto& r : rows) rowsHanded.push_back(r.outputName);
}

void FakeActions::CopyToDevice(const app::DeviceDrive& drive,
                               const std::vector<engine::FileListEntry>& rows) {
    // The drive number goes into the log entry, so drive 3 logs "copy 3".
    log.push_back("copy " + std::to_string(drive.number));
    for (const auto& r : rows) rowsHanded.push_back(r.outputName);
}

void FakeActions::PowerOff() { log.push_back("power-off"); }

void WindowTest::TearDown() {
    // The window is destroyed first. Settle then runs whatever its destruction and the clipboard
    // clear queued, so none of it reaches the next test.
    window.reset();
    QGuiApplication::clipboard()->clear();
    Settle();
}

app::MainWindow& WindowTest::Make(const settings::DeviceProfile& profile,
                                  std::optional<settings::ConversionSettings> s,
                                  const std::filesystem::path& settingsFile) {
    app::MainWindow::Parts parts;
    parts.settingsFile = settingsFile;
    // With no explicit settings, the profile's defaults are used. An empty output folder is then
    // replaced by "/out/" in either case.
    parts.settings = s ? *s : settings::DefaultSettings(profile);
    if (parts.settings.outputFolder.empty()) parts.settings.outputFolder = "/out/";
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &prompts;
    parts.actions = &actions;
    // A fixed 1024x768 screen, so the window's size and placement do not depend on the machine
    // running the tests.
    parts.screen = QRect(0, 0, 1024, 768);
    parts.listFile = listFile;
    parts.notifier = notifier;
    window = std::make_unique<app::MainWindow>(profile, std::move(parts));
    window->show();
    window->activateWindow();
    // Showing the window, activating it and making it the application's active window gives it
    // focus. Settle then lets the show and activation events run before the test goes on.
    QApplication::setActiveWindow(window.get());
    Settle();
    return *window;
}

void WindowTest::AddRows(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    // Each name becomes a path under /in/, so "a.avi" becomes "/in/a.avi".
    for (const std::string& n : names) paths.push_back("/in/" + n);
    window->Model()->AddFiles(paths);
}

std::vector<std::string> WindowTest::Names() const {
    std::vector<std::string> out;
    // Reads the batch the window holds, in the batch's row order.
    for (const auto& r : window->Batch().rows()) out.push_back(r.inputName);
    return out;
}

std::vector<std::string> WindowTest::Statuses() const {
    std::vector<std::string> out;
    // Each status is turned into its text by engine::StatusText, so tests compare words rather
    // than enum values.
    for (const auto& r : window->Batch().rows()) out.emplace_back(engine::StatusText(r.status));
    return out;
}

void WindowTest::Focus(int row) {
    // NoUpdate moves the current index without touching the selection, so Focus and Select can be
    // used independently of each other.
    window->List()->selectionModel()->setCurrentIndex(window->Model()->index(row, 0),
                                                      QItemSelectionModel::NoUpdate);
}

void WindowTest::Select(const std::vector<int>& rows) {
    QItemSelectionModel* sel = window->List()->selectionModel();
    // The selection is cleared first, so afterwards exactly the given rows are selected; an empty
    // vector leaves nothing selected.
    sel->clearSelection();
    for (int r : rows)
        sel->select(window->Model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<int> WindowTest::SelectedRows() const {
    std::vector<int> out;
    for (const QModelIndex& i : window->List()->selectionModel()->selectedRows()) out.push_back(i.row());
    // selectedRows follows the order of the selection, not of the rows. Sorting makes the result
    // comparable with a literal such as {0, 2}.
    std::sort(out.begin(), out.end());
    return out;
}

void WindowTest::Settle() {
    // Three passes also run events that were posted while earlier ones were handled. A chain
    // deeper than three would still be pending afterwards.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace app_test
