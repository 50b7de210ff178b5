// The window converting two files at once, for real: each running row
// shows its own percentage, Pause holds both, Stop ends both as playable
// shorter movies, the list on disk holds every row throughout (what a kill
// leaves is what the next start shows), and the batch's end is told once.
#include <QApplication>
#include <QRegularExpression>

#include "app/batch_notice.h"
#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "batch/saved_file_list.h"
#include "tests/app/live_input.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace app_test {
namespace {

class CountingNotifier : public app::BatchNotifier {
public:
    void Notify(const QString& text) override { notices.push_back(text.toStdString()); }
    std::vector<std::string> notices;
};

struct TwoLaneWindow {
    TwoLaneWindow(const fs::path& folder, const fs::path& list, CountingNotifier& notifier) : out(folder / "out") {
        app::MainWindow::Parts parts;
        parts.settings = settings::DefaultSettings(settings::IpodProfile());
        parts.settings.outputFolder = out.string() + "/";
        parts.settings.jobs = 2;
        fs::create_directories(out);
        parts.makeEngine = [](int32_t) { return std::make_unique<UnhurriedEngine>(settings::DeviceKind::Ipod); };
        parts.prompts = &prompts;
        parts.actions = &actions;
        parts.notifier = &notifier;
        parts.listFile = list;
        parts.screen = QRect(0, 0, 1024, 768);
        window = std::make_unique<app::MainWindow>(settings::IpodProfile(), std::move(parts));
        window->show();
    }
    std::string Shown(int row) const {
        return window->Model()->data(window->Model()->index(row, 2), Qt::DisplayRole).toString().toStdString();
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> statuses;
        for (const auto& row : window->Batch().rows()) statuses.emplace_back(engine::StatusText(row.status));
        return statuses;
    }

    fs::path out;
    FakePrompts prompts;
    FakeActions actions;
    std::unique_ptr<app::MainWindow> window;
};

double SecondsOf(const fs::path& movie) {
    std::string seconds;
    testing_support::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie.string()}, &seconds);
    return std::atof(seconds.c_str());
}

bool DecodesCleanly(const fs::path& movie) {
    std::string messages;
    return testing_support::RunProgram(
               {"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-f", "null", "-"}, &messages) == 0 &&
           messages.empty();
}

uintmax_t Bytes(const fs::path& folder) {
    // The outputs have no name until they are finished: their bytes are
    // those of the files this program holds open in the folder.
    uintmax_t bytes = 0;
    std::error_code ec;
    const std::string inside = folder.string() + "/";
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind(inside, 0) == 0) bytes += fs::file_size(e.path(), ec);
    }
    return bytes;
}

TEST(TwoLanes, TwoRowsConvertAtOncePauseAndStopTogetherAndTheListKeepsEveryRow) {
    testing_support::TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a.ts", "b.ts", "c.ts", "d.ts"}) {
        ASSERT_TRUE(MakeRecording(dir / name));
        inputs.push_back((dir / name).string());
    }
    const fs::path list = dir / "pelicast-filelist.txt";
    CountingNotifier notifier;
    {
        TwoLaneWindow w(dir.path(), list, notifier);
        w.window->Model()->AddFiles(inputs);
        w.window->Execute(app::ID_CONVERT_START);
        ASSERT_EQ(w.window->Batch().lanes(), 2u);
        // Both first rows convert, each with its own percentage, and the
        // status line names how many run.
        const QRegularExpression converting(QStringLiteral("^Converting [1-9][0-9]?%$"));
        ASSERT_TRUE(RunEventsUntil([&] {
            return w.window->Batch().RunningRows() == std::vector<size_t>{0, 1} &&
                   converting.match(QString::fromStdString(w.Shown(0))).hasMatch() &&
                   converting.match(QString::fromStdString(w.Shown(1))).hasMatch() &&
                   w.window->Status()->Text().startsWith(QStringLiteral("(2 running)"));
        })) << w.Shown(0) << " / " << w.Shown(1) << " / " << w.window->Status()->Text().toStdString();
        EXPECT_EQ(w.Shown(2), "");
        // What a kill would leave now: every row, the running ones waiting.
        const engine::LoadedFileList kept = engine::LoadFileList(list);
        ASSERT_EQ(kept.state, engine::LoadedFileList::State::Read);
        ASSERT_EQ(kept.rows.size(), 4u);
        for (const auto& row : kept.rows) EXPECT_EQ(row.status, engine::RowStatus::Waiting);

        // Pause holds both files.
        w.window->Execute(app::ID_CONVERT_PAUSE);
        ASSERT_TRUE(RunEventsUntil(
            [&] { return w.window->Batch().sink(0).Holding() && w.window->Batch().sink(1).Holding(); }));
        const uintmax_t held = Bytes(w.out);
        const auto aSecondLater = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        ASSERT_TRUE(RunEventsUntil([&] { return std::chrono::steady_clock::now() >= aSecondLater; }));
        EXPECT_EQ(Bytes(w.out), held);
        EXPECT_EQ(w.window->Status()->RightText(), "Paused");

        // Stop ends both; the rows it kept from starting are canceled too.
        w.window->Execute(app::ID_CONVERT_CANCEL);
        ASSERT_TRUE(RunEventsUntil([&] { return !w.window->Batch().busy(); }));
        QApplication::processEvents();
        EXPECT_THAT(w.Statuses(), ElementsAre("Canceled", "Canceled", "Canceled", "Canceled"));
        EXPECT_THAT(notifier.notices, ElementsAre("Conversion stopped"));
    }
    for (const char* movie : {"a.mp4", "b.mp4"}) {
        SCOPED_TRACE(movie);
        EXPECT_TRUE(DecodesCleanly(dir / "out" / movie));
        EXPECT_LT(SecondsOf(dir / "out" / movie), 6.0);
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "c.mp4"));

    // The next start shows all four rows, and converts them two at a time to
    // the end: the end is told once.
    notifier.notices.clear();
    TwoLaneWindow w(dir.path(), list, notifier);
    ASSERT_EQ(w.window->Model()->rowCount(), 4);
    w.window->Execute(app::ID_CONVERT_START);
    size_t mostAtOnce = 0;
    ASSERT_TRUE(RunEventsUntil([&] {
        mostAtOnce = std::max(mostAtOnce, w.window->Batch().RunningRows().size());
        return !w.window->Batch().busy();
    }));
    QApplication::processEvents();
    EXPECT_EQ(mostAtOnce, 2u);
    EXPECT_THAT(w.Statuses(), ElementsAre("Completed", "Completed", "Completed", "Completed"));
    EXPECT_THAT(notifier.notices, ElementsAre("Conversion finished: 4 converted, 0 failed"));
    EXPECT_EQ(w.window->Status()->Text().toStdString(), "4 converted, 0 failed.");
    EXPECT_THAT(w.prompts.log, ElementsAre("next-step"));
}

}  // namespace
}  // namespace app_test
