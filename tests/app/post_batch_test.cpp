// The actions after a batch as the programs carry them out: the copy to a
// PSP volume and the addition to an iPod on their own thread, the window
// while they run, the drive list's preselection and arrivals, the iPod
// choice with and without an iPod, and the power-off through the login
// manager.
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/commands.h"
#include "app/desktop_services.h"
#include "app/logind_power.h"
#include "app/post_batch_actions.h"
#include "app/status_line.h"
#include "app/volume_watcher.h"
#include "devices/ipod_library.h"
#include "tests/app/window_fixture.h"
#include "tests/support/engine_ref.h"
#include "tests/support/ipod_stand_in.h"
#include "tests/support/test_support.h"

using namespace app;
using ::testing::ElementsAre;

namespace app_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Builds a finished row whose record points at an output file; the Completed status marks it as a
// file the copy and add actions should send.
engine::FileListEntry ConvertedRow(const fs::path& output, int32_t format) {
    engine::FileListEntry row;
    row.outputName = output.filename().string();
    row.status = engine::RowStatus::Completed;
    row.record.outputPath = output.string();
    row.record.format = format;
    return row;
}

// Each test gets a temporary folder with an out folder for outputs and a stick folder that stands
// for a mounted volume; texts_ gathers status lines and changes_ counts busy-state notices.
class CopyActionTest : public ::testing::Test {
protected:
    CopyActionTest() {
        fs::create_directories(dir_ / "out");
        fs::create_directories(dir_ / "stick");
    }
    // stillMounted returns the given flag for any drive, so Make(false) makes every copy meet an
    // unmounted volume. Chunks of 64 × 1024 = 65536 bytes give the cancel test many small steps.
    std::unique_ptr<DesktopPostBatchActions> Make(bool mounted = true) {
        DesktopPostBatchActions::Services s;
        s.stillMounted = [mounted](const DeviceDrive&) { return mounted; };
        s.copyChunk = 64 * 1024;
        auto a = std::make_unique<DesktopPostBatchActions>(std::move(s));
        // The first callback receives status text, the second is called when the busy state
        // changes; the fixture records both.
        a->Attach([this](const QString& t) { texts_.push_back(t.toStdString()); },
                  [this] { ++changes_; });
        return a;
    }
    // Writes an output and its thumbnail side by side under out, as stem.mp4 and stem.THM, and
    // returns the row for the .mp4.
    engine::FileListEntry Output(const std::string& stem, int32_t format, const std::string& bytes) {
        WriteFile(dir_ / "out" / (stem + ".mp4"), bytes);
        WriteFile(dir_ / "out" / (stem + ".THM"), "thumb " + stem);
        return ConvertedRow(dir_ / "out" / (stem + ".mp4"), format);
    }
    // The path ends in a slash, as every drive path in these tests does.
    DeviceDrive Stick() const { return {"STICK", 2, (dir_ / "stick").string() + "/"}; }
    // The folder the copies are expected in, on the stick volume.
    fs::path Mnv() const { return dir_ / "stick" / "MP_ROOT" / "100MNV01"; }

    TempDir dir_;
    std::vector<std::string> texts_;
    int changes_ = 0;
};

// The failed row between a and b is skipped, so b takes the second number: a becomes M4V00001, b
// M4V00002, and no third file appears. changes_ reads 1 at the start (busy) and 2 at the end
// (idle).
TEST_F(CopyActionTest, CopiesOnItsOwnThreadAndReportsThroughTheWindowThread) {
    auto actions = Make();
    engine::FileListEntry failed = Output("x", 1, "failed one");
    failed.status = engine::RowStatus::Failed;
    actions->CopyToDevice(Stick(), {Output("a", 1, "video a"), failed, Output("b", 1, "video b")});
    // CopyToDevice returns at once, with the work still running on the other thread.
    EXPECT_TRUE(actions->Busy());
    EXPECT_EQ(changes_, 1);
    // qWaitFor spins the event loop, which lets the reports posted from the copy thread reach
    // texts_.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions->Busy(); }, 10000));
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(ReadFile(Mnv() / "M4V00001.MP4"), "video a");
    EXPECT_EQ(ReadFile(Mnv() / "M4V00001.THM"), "thumb a");
    EXPECT_EQ(ReadFile(Mnv() / "M4V00002.MP4"), "video b");
    EXPECT_FALSE(fs::exists(Mnv() / "M4V00003.MP4"));
    ASSERT_FALSE(texts_.empty());
    EXPECT_EQ(texts_.front(), "Copying a.mp4... 0%");
    EXPECT_EQ(texts_.back(), "Copy completed.");
}

TEST_F(CopyActionTest, CancelStopsTheCopyAndItsPartialFileGoes) {
    auto actions = Make();
    // Far more chunks than can pass before the Cancel below.
    const fs::path big = dir_ / "out" / "big.mp4";
    WriteFile(dir_ / "out" / "big.THM", "thumb");
    { std::ofstream(big, std::ios::binary).close(); }
    // Makes a 256 << 20 = 268435456 byte file without writing its bytes; at 65536 bytes per chunk
    // that is 4096 chunks.
    fs::resize_file(big, 256u << 20);
    actions->CopyToDevice(Stick(), {ConvertedRow(big, 1)});
    // Called right after the start, while the copy is still among its first chunks.
    actions->Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions->Busy(); }, 20000));
    EXPECT_EQ(texts_.back(), "Copy canceled.");
    // The half-written target is removed, not left on the volume.
    EXPECT_FALSE(fs::exists(Mnv() / "M4V00001.MP4"));
}

// A volume reported as unmounted fails before any work starts: no busy state, one message, and not
// even the MP_ROOT folder is made.
TEST_F(CopyActionTest, AVolumeNoLongerMountedReceivesNothing) {
    auto actions = Make(false);
    actions->CopyToDevice(Stick(), {Output("a", 1, "video a")});
    EXPECT_FALSE(actions->Busy());
    EXPECT_EQ(changes_, 0);
    EXPECT_THAT(texts_, ElementsAre("Copy stopped: STICK is no longer mounted."));
    EXPECT_FALSE(fs::exists(dir_ / "stick" / "MP_ROOT"));
}

TEST_F(CopyActionTest, OpenFolderHandsTheFolderAsAUrl) {
    DesktopPostBatchActions::Services s;
    std::vector<QUrl> opened;
    s.openUrl = [&](const QUrl& u) { opened.push_back(u); };
    DesktopPostBatchActions actions(std::move(s));
    // The path holds spaces, a semicolon and a tilde; the expectations show it arrives as a file
    // URL whose local path is that exact string.
    actions.OpenOutputFolder("/videos/My PSP Video/; rm -rf ~/");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "file");
    EXPECT_EQ(opened[0].toLocalFile(), "/videos/My PSP Video/; rm -rf ~/");
}

// A power service that always refuses with a reason, so the wording of a refusal can be checked.
struct RefusingPower : engine::PowerService {
    engine::PowerOffAnswer PowerOff() override { return {false, "Access denied."}; }
};

TEST_F(CopyActionTest, RefusedPowerOffIsShown) {
    RefusingPower power;
    DesktopPostBatchActions::Services s;
    s.power = &power;
    DesktopPostBatchActions actions(std::move(s));
    std::vector<std::string> texts;
    // A null change callback is accepted here; only the texts are watched.
    actions.Attach([&](const QString& t) { texts.push_back(t.toStdString()); }, nullptr);
    actions.PowerOff();
    EXPECT_THAT(texts, ElementsAre("The computer could not be shut down: Access denied."));
}

// actions.busy stands for a running copy; the test calls UpdateCommandStates after each change so
// the window reads the new value.
TEST_F(WindowTest, WhileACopyRunsStartIsOffAndCancelReachesIt) {
    Make(settings::PspProfile());
    AddRows({"a.avi"});
    actions.busy = true;
    window->UpdateCommandStates();
    EXPECT_FALSE(window->CommandEnabled(ID_CONVERT_START));
    EXPECT_TRUE(window->CommandEnabled(ID_CONVERT_CANCEL));
    EXPECT_FALSE(window->CommandEnabled(ID_FILE_CLEARALL));
    // Start is refused even when executed directly, so the engine receives nothing, while Cancel
    // is passed on to the actions.
    window->Execute(ID_CONVERT_START);
    EXPECT_TRUE(engine.started.empty());
    window->Execute(ID_CONVERT_CANCEL);
    EXPECT_THAT(actions.log, ElementsAre("cancel"));
    actions.busy = false;
    window->UpdateCommandStates();
    EXPECT_TRUE(window->CommandEnabled(ID_CONVERT_START));
}

// The saved number 2 would pick the other volume; matching the saved mount folder picks the volume
// numbered 3. The saved path has no trailing slash and the listed one does, and they still match.
TEST_F(WindowTest, DriveIsPreselectedByItsMountFolder) {
    settings::ConversionSettings s = settings::DefaultSettings(settings::PspProfile());
    s.outputFolder = "/out/";
    s.pspDrive = 2;  // a number from another session
    s.pspDrivePath = "/media/ann/STICK";
    Make(settings::PspProfile(), s);
    actions.drives = {{"DATA", 2, "/media/ann/DATA/"}, {"STICK", 3, "/media/ann/STICK/"}};
    AddRows({"a.avi"});
    window->Execute(ID_CONVERT_START);
    // One Report(100) finishes the only row, so the batch reaches the next-step prompt, which
    // records the drive it was asked with.
    engine.Report(100);
    Settle();
    EXPECT_EQ(prompts.askedDrive, 3);
    EXPECT_EQ(prompts.askedDrivePath, "/media/ann/STICK");
}

TEST(VolumeWatcherTest, AVolumeMountedMeanwhileIsReportedOnce) {
    // Two mount-table lines: the root and the volume already in the listed drives, so the first
    // Poll reports nothing.
    std::string table = "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                        "30 27 8:17 / /media/ann/DATA rw - ext4 /dev/sdb1 rw\n";
    const std::vector<DeviceDrive> listed = {{"DATA", 2, "/media/ann/DATA/"}};
    VolumeWatcher watcher(listed, [&] { return table; },
                          [] { return engine::LabelLookup([](const std::string& d) {
                              return d == "/dev/sdc1" ? std::string("PSP") : std::string();
                          }); },
                          0);
    QSignalSpy spy(&watcher, &VolumeWatcher::arrived);
    watcher.Poll();
    EXPECT_EQ(spy.count(), 0);
    // The backslash with 040 is the mount table's octal escape for a space; the reported path has
    // a real space there and a trailing slash.
    table += "31 27 8:33 / /media/ann/PSP\\040STICK rw,nosuid - vfat /dev/sdc1 rw\n";
    watcher.Poll();
    // A second Poll sees the same volume again and emits nothing more.
    watcher.Poll();
    ASSERT_EQ(spy.count(), 1);
    const auto d = spy.at(0).at(0).value<DeviceDrive>();
    EXPECT_EQ(d.displayName, "PSP");
    // Numbered 3 while the already listed volume holds 2.
    EXPECT_EQ(d.number, 3);
    EXPECT_EQ(d.path, "/media/ann/PSP STICK/");
}

// A mount table holding the given volumes (mount folder, device).
std::string MountTable(const std::vector<std::pair<fs::path, std::string>>& volumes) {
    // Lines follow the mountinfo layout: id, parent 27, major:minor, root, mount point, options,
    // separator, type, source, options. For two volumes the ids and minor numbers are 30 and 31.
    std::string table = "27 1 254:0 / / rw - ext4 /dev/vda rw\n";
    int id = 30;
    for (const auto& [folder, device] : volumes) {
        table += std::to_string(id) + " 27 8:" + std::to_string(id) + " / " + folder.string() +
                 " rw,nosuid - vfat " + device + " rw\n";
        ++id;
    }
    return table;
}

// Runs `check` on the "Next step" dialog once it is open, then closes it
// unless `check` made a choice. Watches while the returned timer lives.
std::unique_ptr<QTimer> OnNextStep(std::function<void(NextStepDialog&)> check, bool* seen) {
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    // The lambda keeps a raw timer pointer; it stays valid while the caller holds the returned
    // unique_ptr.
    QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), check, seen] {
        // The dialog runs modally, so the timer fires inside its event loop and finds it as the
        // active modal widget.
        auto* dialog = qobject_cast<NextStepDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped first so check runs only once, even if check itself spins the event loop.
        timer->stop();
        check(*dialog);
        *seen = true;
        // If check picked a choice, the dialog has already closed; otherwise rejecting it ends its
        // modal loop so the test can go on.
        if (dialog->isVisible()) dialog->reject();
    });
    poll->start();
    return poll;
}

// With no iPod (pelicast) or no volume a PSP stick may be (gannetcast), the
// device choice is greyed out and says why, until one is mounted.
TEST(NextStep, WithoutADeviceTheChoiceIsGreyedOutAndSaysSoUntilOneIsMounted) {
    // Per-profile expectations: the device action's label and the tooltip that explains why it is
    // off.
    struct Case {
        const char* name;
        const settings::DeviceProfile& profile;
        const char* action;
        const char* reason;
    };
    const Case cases[] = {
        {"iPod", settings::IpodProfile(), "Add output files to iPod", "No iPod is connected."},
        {"PSP", settings::PspProfile(), "Copy output files to PSP", "No PSP memory stick is mounted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ipod = c.profile.kind == settings::DeviceKind::Ipod;
        TempDir dir;
        const fs::path device = dir / "device";
        if (ipod)
            ASSERT_TRUE(testing_support::MakeStandInIpod(device));
        else
            fs::create_directories(device / "PSP");  // a PSP's stick
        fs::create_directories(dir / "stick");
        DesktopPrompts prompts(c.profile, {});
        // pelicast: a plain volume is no iPod.
        std::string table = ipod ? MountTable({{dir / "stick", "/dev/sdb1"}}) : MountTable({});
        prompts.SetMountTable([&] { return table; });
        bool seen = false;
        const auto watch = OnNextStep(
            [&](NextStepDialog& dialog) {
                QRadioButton* action = dialog.Radio(NextStepDialog::kDeviceAction);
                EXPECT_EQ(action->text(), c.action);
                ASSERT_FALSE(action->isEnabled());  // else a click would ask to pick a volume
                EXPECT_EQ(action->toolTip(), c.reason);
                EXPECT_TRUE(dialog.Radio(NextStepDialog::kOpenFolder)->isEnabled());
                // Mounts the device while the dialog is open; the prompts read the table through
                // the lambda, and the action must turn on within 5 s.
                table = ipod ? MountTable({{dir / "stick", "/dev/sdb1"}, {device, "/dev/sdc1"}})
                             : MountTable({{device, "/dev/sdc1"}});
                ASSERT_TRUE(QTest::qWaitFor([&] { return action->isEnabled(); }, 5000));
                EXPECT_TRUE(action->toolTip().isEmpty());
                action->click();
            },
            &seen);
        // gannetcast preselects the volume it used last.
        const std::optional<NextStepChoice> choice =
            prompts.AskNextStep(nullptr, {}, -1, ipod ? std::string() : device.string());
        EXPECT_TRUE(seen);
        ASSERT_TRUE(choice.has_value());
        // Choice 1 is the device action; the drive path comes back with a trailing slash.
        EXPECT_EQ(choice->choice, 1);
        EXPECT_EQ(choice->drive.path, device.string() + "/");
    }
}

// The PSP's drive list holds its sticks only: not an iPod, not any other
// volume.
TEST(NextStep, ThePspIsOfferedItsSticksAndNotAnIpod) {
    TempDir dir;
    ASSERT_TRUE(testing_support::MakeStandInIpod(dir / "ipod"));
    fs::create_directories(dir / "stick" / "PSP");
    fs::create_directories(dir / "card" / "MP_ROOT");
    fs::create_directories(dir / "data" / "Films");
    // Four volumes: a library device, a folder with the stick marker, a plain data folder and a
    // folder holding MP_ROOT.
    const std::string table = MountTable({{dir / "ipod", "/dev/sdb1"},
                                          {dir / "stick", "/dev/sdc1"},
                                          {dir / "data", "/dev/sdd1"},
                                          {dir / "card", "/dev/sde1"}});
    DesktopPostBatchActions::Services services;
    services.device = settings::DeviceKind::Psp;
    services.mountTable = [&] { return table; };
    DesktopPostBatchActions actions(std::move(services));
    std::vector<std::string> offered;
    for (const DeviceDrive& d : actions.Drives()) offered.push_back(d.path);
    // Only the marker folder and the MP_ROOT folder qualify, in the table's order.
    EXPECT_THAT(offered, ElementsAre((dir / "stick").string() + "/", (dir / "card").string() + "/"));
}

TEST(NextStepIpod, OneIpodIsTheChoiceItselfSeveralAreAListLikeThePsps) {
    const DeviceDrive a{"A", 2, "/media/a/"}, b{"B", 3, "/media/b/"};
    // preselected is a drive number, -1 for none; chosen is the path the dialog must accept, or
    // none when it must stay open and show message.
    struct Case {
        const char* name;
        const settings::DeviceProfile& profile;
        std::vector<DeviceDrive> drives;
        int preselected;
        bool listShown;
        std::optional<std::string> chosen;  // the drive's path, or none: asked to pick first
        const char* message;
    };
    // For the library profile one device needs no list and is chosen at once; with two, a
    // preselected 3 picks b, and with none a click asks to select first. The stick profile always
    // shows the list and falls back to the first volume.
    const std::vector<Case> cases = {
        {"one iPod", settings::IpodProfile(), {a}, -1, false, "/media/a/", nullptr},
        {"two iPods, the last used there", settings::IpodProfile(), {a, b}, 3, true, "/media/b/", nullptr},
        {"two iPods, none used before", settings::IpodProfile(), {a, b}, -1, true, std::nullopt,
         "Please select your iPod first"},
        {"one PSP volume, not chosen yet: it is the choice", settings::PspProfile(), {a}, -1, true, "/media/a/",
         nullptr},
        {"two PSP volumes, none used before: the first", settings::PspProfile(), {a, b}, -1, true, "/media/a/",
         nullptr},
        {"PSP volume used last", settings::PspProfile(), {a, b}, 2, true, "/media/a/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        NextStepDialog dialog(c.profile, "title", "device", c.drives, c.preselected,
                              [&](QWidget*, const QString& text) { messages.push_back(text.toStdString()); });
        dialog.show();
        EXPECT_EQ(dialog.DriveList()->isVisible(), c.listShown);
        // Clicking the device action accepts the dialog whenever a drive can be settled.
        dialog.Radio(NextStepDialog::kDeviceAction)->click();
        if (c.chosen) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.Choice().choice, 1);
            EXPECT_EQ(dialog.Choice().drive.path, *c.chosen);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_THAT(messages, ElementsAre(c.message));
        }
    }
}

// The window with the programs' own prompts and actions, an engine that
// only pretends to convert, and outputs made beforehand.
TEST_F(WindowTest, WithAnIpodMountedTheChoiceAddsTheRowsOutputsToIt) {
    // Builds the window from the real prompts and actions, both reading the same fixed mount
    // table, with the fixture's pretending engine behind it.
    TempDir dir;
    const fs::path ipod = dir / "ipod";
    ASSERT_TRUE(testing_support::MakeStandInIpod(ipod));
    fs::create_directories(dir / "out");
    // Outputs are made beforehand since the engine writes nothing; their names match rows a and c.
    for (const char* name : {"a.mp4", "c.mp4"})
        ASSERT_TRUE(testing_support::MakeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"},
            dir / "out" / name));
    const std::string table = MountTable({{ipod, "/dev/sdc1"}});

    DesktopPrompts desktopPrompts(settings::IpodProfile(), {});
    desktopPrompts.SetMountTable([&] { return table; });
    DesktopPostBatchActions::Services services;
    services.device = settings::DeviceKind::Ipod;
    services.mountTable = [&] { return table; };
    DesktopPostBatchActions desktopActions(std::move(services));
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.outputFolder = (dir / "out").string() + "/";
    app::MainWindow::Parts parts;
    parts.settings = s;
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &desktopPrompts;
    parts.actions = &desktopActions;
    parts.screen = QRect(0, 0, 1024, 768);
    window = std::make_unique<app::MainWindow>(settings::IpodProfile(), std::move(parts));

    AddRows({"a.avi", "b.avi", "c.avi"});
    bool seen = false;
    const auto watch = OnNextStep(
        [](NextStepDialog& dialog) {
            QRadioButton* add = dialog.Radio(NextStepDialog::kDeviceAction);
            EXPECT_TRUE(add->isEnabled());
            EXPECT_FALSE(dialog.DriveList()->isVisible());
            add->click();
        },
        &seen);
    // "b" fails: it is left out.
    WriteFile(dir / "out" / "b.mp4", "a failed file's remains");
    // Reports follow row order: a completes, b fails with -1, c completes.
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    engine.Report(-1);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_TRUE(seen);
    // The addition runs on its own thread; qWaitFor keeps the event loop going until it reports
    // idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopActions.Busy(); }, 20000));
    EXPECT_EQ(window->Status()->Text().toStdString(), "Added 2 files to the iPod.");
    // A successful addition stores the device's path, with its trailing slash, in the settings.
    EXPECT_EQ(window->Settings().ipodPath, ipod.string() + "/");

    const testing_support::IpodListing listing = testing_support::ReadIpod(ipod);
    ASSERT_TRUE(listing.parsed) << listing.error;
    std::vector<std::string> titles;
    for (const auto& t : listing.tracks) titles.push_back(t.title);
    EXPECT_THAT(titles, ElementsAre("Old Song", "a", "c"));
    // The third track's file holds the same bytes as the c output.
    EXPECT_EQ(ReadFile(listing.tracks[2].file), ReadFile(dir / "out" / "c.mp4"));
    window.reset();
}

// A film the iPod lists already is not listed again; the status line names
// it.
TEST_F(WindowTest, AFilmTheIpodHoldsIsNamedAndNotAddedAgain) {
    TempDir dir;
    const fs::path ipod = dir / "ipod";
    ASSERT_TRUE(testing_support::MakeStandInIpod(ipod));
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "before");
    for (const fs::path& film : {dir / "out" / "The Storm.mp4", dir / "out" / "Calm.mp4"})
        ASSERT_TRUE(testing_support::MakeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"}, film));
    // The same film, converted into another folder before, is on the iPod.
    fs::copy_file(dir / "out" / "The Storm.mp4", dir / "before" / "The Storm.mp4");
    engine::IpodLibrary library(ipod.string());
    // The earlier copy has a different path but the same bytes; the status line below still names
    // it as already present.
    ASSERT_EQ(engine::AddToMediaLibrary(library, {(dir / "before" / "The Storm.mp4").string()}, {}).added, 1);
    const std::string table = MountTable({{ipod, "/dev/sdc1"}});

    DesktopPrompts desktopPrompts(settings::IpodProfile(), {});
    desktopPrompts.SetMountTable([&] { return table; });
    DesktopPostBatchActions::Services services;
    services.device = settings::DeviceKind::Ipod;
    services.mountTable = [&] { return table; };
    DesktopPostBatchActions desktopActions(std::move(services));
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.outputFolder = (dir / "out").string() + "/";
    app::MainWindow::Parts parts;
    parts.settings = s;
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &desktopPrompts;
    parts.actions = &desktopActions;
    parts.screen = QRect(0, 0, 1024, 768);
    window = std::make_unique<app::MainWindow>(settings::IpodProfile(), std::move(parts));

    AddRows({"The Storm.avi", "Calm.avi"});
    bool seen = false;
    const auto watch = OnNextStep(
        [](NextStepDialog& dialog) { dialog.Radio(NextStepDialog::kDeviceAction)->click(); }, &seen);
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopActions.Busy(); }, 20000));
    // One film added, one already on the device and named.
    EXPECT_EQ(window->Status()->Text().toStdString(), "Added 1 file to the iPod; 1 already on it: The Storm");

    const testing_support::IpodListing listing = testing_support::ReadIpod(ipod);
    ASSERT_TRUE(listing.parsed) << listing.error;
    std::vector<std::string> titles;
    for (const auto& t : listing.tracks) titles.push_back(t.title);
    // The Storm appears once: only the earlier entry, no second one.
    EXPECT_THAT(titles, ElementsAre("Old Song", "The Storm", "Calm"));
    window.reset();
}

// With an empty mount table the library device counts as gone, so nothing runs at all.
TEST_F(CopyActionTest, AnIpodNoLongerMountedReceivesNothing) {
    DesktopPostBatchActions::Services s;
    s.device = settings::DeviceKind::Ipod;
    s.mountTable = [] { return MountTable({}); };
    DesktopPostBatchActions actions(std::move(s));
    actions.Attach([this](const QString& t) { texts_.push_back(t.toStdString()); }, [this] { ++changes_; });
    ASSERT_TRUE(testing_support::MakeStandInIpod(dir_ / "ipod"));
    actions.AddToLibrary({"JOHN'S IPOD", 2, (dir_ / "ipod").string() + "/"}, (dir_ / "out").string() + "/",
                         {Output("a", 1, "video a")});
    EXPECT_FALSE(actions.Busy());
    EXPECT_EQ(changes_, 0);
    EXPECT_THAT(texts_, ElementsAre("Stopped: JOHN'S IPOD is no longer mounted."));
    EXPECT_EQ(testing_support::MusicFiles(dir_ / "ipod").size(), 1u);
}

// A stand-in for the login manager on a bus of the test's own.
class FakeLogin : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Empty means accept; otherwise PowerOff answers with an access-denied error carrying this
    // text.
    QString refusal;
    // Atomic because the slot runs on the object's thread while the test reads these counters on
    // the main thread.
    std::atomic<int> calls{0};
    // -1 until the first call, then 1 or 0 for the flag received.
    std::atomic<int> interactive{-1};
public slots:
    void PowerOff(bool interactiveAllowed) {
        ++calls;
        interactive = interactiveAllowed ? 1 : 0;
        if (!refusal.isEmpty())
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), refusal);
    }
};

TEST(LogindPower, AsksTheManagerWithoutPromptingAndPassesARefusalOn) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    // Skipped rather than failed when the daemon cannot be started.
    if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    // The fake answers on a thread of its own while the call blocks.
    QThread thread;
    FakeLogin login;
    // Slots of an object run on the thread it lives on; here that is the thread started next.
    login.moveToThread(&thread);
    thread.start();
    {
        QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("server"));
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/login1"), &login,
                                          QDBusConnection::ExportAllSlots));
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("client"));
        LogindPowerService power(client);

        // The manager must see the flag as 0, the form that allows no prompt.
        const engine::PowerOffAnswer yes = power.PowerOff();
        EXPECT_TRUE(yes.accepted);
        EXPECT_EQ(login.calls.load(), 1);
        EXPECT_EQ(login.interactive.load(), 0);

        login.refusal = QStringLiteral("Interactive authentication required.");
        const engine::PowerOffAnswer no = power.PowerOff();
        EXPECT_FALSE(no.accepted);
        EXPECT_EQ(no.reason, "Interactive authentication required.");

        // A service name that nothing owns: the call fails and the answer is not accepted.
        LogindPowerService nobody(client, QStringLiteral("org.example.nobody"));
        EXPECT_FALSE(nobody.PowerOff().accepted);
        // Unregistered while server is still in scope; the connections themselves are closed by
        // name after it ends.
        server.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    // The login object's thread is stopped only after both connections are closed, then the
    // daemon.
    thread.quit();
    thread.wait();
    daemon.terminate();
    daemon.waitForFinished(5000);
}

}  // namespace
}  // namespace app_test

#include "post_batch_test.moc"
