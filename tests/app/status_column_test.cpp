// The "Status" column of the rows being converted: each running row shows
// how far its file has come as a bar with its percentage on it, readable in
// the 70-pixel column, which keeps its place and width.
#include <QApplication>
#include <QHeaderView>
#include <map>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/look.h"
#include "app/status_cell.h"
#include "tests/app/window_fixture.h"

namespace app_test {
namespace {

// The sinks of the files running on every lane, by output path.
using RunningFiles = std::map<std::string, engine::ProgressSink*>;

// A lane's engine: a started file runs until the test reports for it.
class LaneEngine : public engine::ConversionEngine {
public:
    explicit LaneEngine(RunningFiles& running) : running_(running) {}
    media::Result OpenInput(const std::string&) override { return media::Result::Ok(); }
    media::Result Start(const std::string& output, const settings::JobParams&, engine::ProgressSink& sink) override {
        running_[output] = &sink;
        output_ = output;
        return media::Result::Ok();
    }
    void End() override { running_.erase(output_); }

private:
    RunningFiles& running_;
    std::string output_;
};

// Whether each column inside the bar's frame, left of the words on it and
// right of them, holds the fill: as far as `percent` of the bar's width.
// The columns of the words "40%", centred on the bar, are left out.
int WronglyFilledColumns(const QImage& image, const QRect& bar, int percent, const QColor& fill, int wordsWidth) {
    const int wordsLeft = bar.center().x() - wordsWidth / 2 - 1;
    const int wordsRight = bar.center().x() + wordsWidth / 2 + 1;
    const int doneRight = bar.left() + bar.width() * percent / 100;  // first column not filled
    int wrong = 0;
    for (int x = bar.left() + 1; x < bar.right(); ++x) {
        if (x >= wordsLeft && x <= wordsRight) continue;
        bool filled = false;
        for (int y = bar.top() + 1; y < bar.bottom(); ++y) filled = filled || image.pixelColor(x, y) == fill;
        if (filled != (x < doneRight)) ++wrong;
    }
    return wrong;
}

struct ColumnCase {
    const char* name;
    const settings::DeviceProfile& profile;
    int32_t jobs;
    std::vector<std::pair<const char*, int32_t>> reports;  // output, percent
};

std::ostream& operator<<(std::ostream& out, const ColumnCase& c) { return out << c.name; }

class StatusColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(StatusColumn, EachRunningRowShowsItsPercentageAsABar) {
    const ColumnCase& c = GetParam();
    RunningFiles running;
    FakePrompts prompts;
    FakeActions actions;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(c.profile);
    parts.settings.outputFolder = "/out/";
    parts.settings.format = 1;  // the PSP's MPEG4, into 100MNV01
    parts.settings.jobs = c.jobs;
    parts.makeEngine = [&running](int32_t) { return std::make_unique<LaneEngine>(running); };
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    app::MainWindow window(c.profile, std::move(parts));
    window.show();
    window.Model()->AddFiles({"/in/a.avi", "/in/b.avi", "/in/c.avi"});
    window.Execute(app::ID_CONVERT_START);
    ASSERT_EQ(running.size(), c.reports.size());
    for (const auto& [output, percent] : c.reports) running.at(output)->OnProgress(percent, 1);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    app::FileListView* list = window.List();
    const int listWidth = list->width();
    EXPECT_EQ(list->columnWidth(2), 70);
    EXPECT_EQ(list->header()->sectionPosition(2), 2 * ((listWidth - 100) / 2));
    // No row has the focus's tint.
    list->selectionModel()->clearCurrentIndex();
    const QImage image = list->viewport()->grab().toImage().scaled(list->viewport()->size());
    const QColor fill = app::LookOf(c.profile).colourA;
    for (size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const QRect cell = list->visualRect(window.Model()->index(static_cast<int>(row), 2));
        const QRect bar = app::StatusCell::BarRect(cell);
        if (row < c.reports.size()) {
            const QString words = QStringLiteral("%1%").arg(c.reports[row].second);
            const int wordsWidth = list->fontMetrics().horizontalAdvance(words);
            EXPECT_LE(WronglyFilledColumns(image, bar, c.reports[row].second, fill, wordsWidth), 1);
            // Its words fit the bar, up to the widest.
            EXPECT_LE(list->fontMetrics().horizontalAdvance(QStringLiteral("100%")), bar.width() - 4);
            EXPECT_LE(list->fontMetrics().height(), bar.height() + 2);
        } else {
            EXPECT_EQ(WronglyFilledColumns(image, bar, 0, fill, 0), 0);  // a waiting row has no bar
        }
    }
    for (const auto& entry : RunningFiles(running)) entry.second->OnProgress(100, 1);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(
    FilesAtOnce, StatusColumn,
    ::testing::Values(ColumnCase{"TwoOnTheIpod", settings::IpodProfile(), 2, {{"/out/a.mp4", 40}, {"/out/b.mp4", 75}}},
                      ColumnCase{"TwoOnThePsp", settings::PspProfile(), 2,
                                 {{"/out/100MNV01/a.mp4", 8}, {"/out/100MNV01/b.mp4", 93}}},
                      ColumnCase{"One", settings::IpodProfile(), 1, {{"/out/a.mp4", 55}}}),
    [](const ::testing::TestParamInfo<ColumnCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace app_test
