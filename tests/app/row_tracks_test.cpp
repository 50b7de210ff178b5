// A row's own choice of tracks and title: the row's "Tracks..." entry asks
// for it, the row keeps it through a restart of the window, its file
// converts with it, and the row's tooltip says what it will use and what
// its last conversion did to the file.
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/main_window.h"
#include "batch/row_choice.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The row's tooltip once its file has been read.
std::string ListedTip(app::MainWindow& w, int row) {
    w.Model()->ToolTip(row);  // asks for the file to be read
    QElapsedTimer clock;
    clock.start();
    while (!w.Model()->Listed() && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(w.Model()->Listed()) << "the file was never read";
    return w.Model()->ToolTip(row).toStdString();
}

TEST_F(WindowTest, ARowsTracksAndTitleAreAskedKeptUsedAndShown) {
    testing_support::TempDir dir;
    // English sound first, Japanese second; a subtitle stream.
    const fs::path episode = dir / "Northern.Lights.S02E05.The.Storm.mkv";
    testing_support::WriteFile(dir / "signs.srt", "1\n00:00:00,200 --> 00:00:00,800\nA sign\n\n");
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
         "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=1",
         "-f", "lavfi", "-i", "sine=frequency=1500:sample_rate=44100:duration=1",
         "-i", (dir / "signs.srt").string(),
         "-map", "0", "-map", "1", "-map", "2", "-map", "3",
         "-c:v", "mpeg4", "-c:a", "aac", "-ac", "1", "-c:s", "srt",
         "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=jpn",
         "-metadata:s:s:0", "language=eng"},
        episode));
    listFile = dir / "filelist.txt";
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.audioLanguage = {"jpn"};
    s.subtitles = media::SubtitleMode::Burn;
    Make(settings::IpodProfile(), s);
    window->AddPaths({QString::fromStdString(episode.string())});
    Settle();

    // By the settings: the Japanese sound, the subtitle stream, the name's episode.
    std::string tip = ListedTip(*window, 0);
    EXPECT_NE(tip.find("Sound: track 2 (jpn"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Subtitles: track 1 (eng"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Title: Northern Lights \u2013 S02E05 \u2013 The Storm"), std::string::npos) << tip;

    // The row's menu offers "Tracks...", which asks with the row's file,
    // the settings' preferences and the row's choice so far.
    app::RowChoice chosen;
    chosen.tracks.soundTrack = 1;
    chosen.tracks.subtitles = media::TrackChoice::Subtitles::None;
    chosen.facts.title = "Storm Warning";
    prompts.rowChoice = chosen;
    QString entry;
    QTimer answer;  // answers the menu once it is open
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        if (!menu) return;
        answer.stop();
        if (!menu->actions().isEmpty()) {
            entry = menu->actions().first()->text();
            menu->actions().first()->trigger();
        }
        menu->close();
    });
    answer.start();
    window->show();
    Settle();
    const QRect first = window->List()->visualRect(window->Model()->index(0, 0));
    emit window->List()->customContextMenuRequested(first.center());
    EXPECT_EQ(entry.toStdString(), "Tracks...");
    ASSERT_EQ(std::count(prompts.log.begin(), prompts.log.end(), "tracks"), 1);
    EXPECT_EQ(prompts.tracksInput.toStdString(), episode.string());
    EXPECT_EQ(prompts.tracksPreferences.soundLanguages, std::vector<std::string>{"jpn"});
    EXPECT_EQ(prompts.tracksCurrent, app::RowChoice{});
    Settle();
    tip = window->Model()->ToolTip(0).toStdString();
    EXPECT_NE(tip.find("Sound: track 1 (eng"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Subtitles: none"), std::string::npos) << tip;
    EXPECT_NE(tip.find("Title: Northern Lights \u2013 S02E05 \u2013 Storm Warning"), std::string::npos) << tip;

    // Kept through a restart.
    window.reset();
    Make(settings::IpodProfile(), s);
    ASSERT_EQ(window->Model()->rowCount(), 1);
    EXPECT_EQ(engine::TracksOf(window->Model()->Row(0)), chosen.tracks);
    EXPECT_EQ(engine::FactsOf(window->Model()->Row(0)), chosen.facts);

    // The file converts with it; while it does, its choice stays.
    window->Execute(app::ID_CONVERT_START);
    Settle();
    ASSERT_TRUE(engine.running());
    ASSERT_FALSE(engine.tracks.empty());
    EXPECT_EQ(engine.tracks.back().choice, chosen.tracks);
    EXPECT_EQ(engine.tracks.back().preferences.soundLanguages, std::vector<std::string>{"jpn"});
    ASSERT_FALSE(engine.facts.empty());
    EXPECT_EQ(engine.facts.back(), chosen.facts);
    window->EditRowTracks(0);
    EXPECT_EQ(std::count(prompts.log.begin(), prompts.log.end(), "tracks"), 1);

    // What the conversion said of the file stays in the tooltip until the
    // row converts again.
    engine.Warn("without subtitles: other.srt: not a subtitle file");
    engine.Note("deinterlaced, cropped 0:0:8:8");
    Settle();
    engine.Report(100);
    Settle();
    tip = ListedTip(*window, 0);
    EXPECT_NE(tip.find("without subtitles: other.srt: not a subtitle file"), std::string::npos) << tip;
    EXPECT_NE(tip.find("deinterlaced, cropped 0:0:8:8"), std::string::npos) << tip;
    window->Execute(app::ID_CONVERT_START);
    Settle();
    tip = window->Model()->ToolTip(0).toStdString();
    EXPECT_EQ(tip.find("deinterlaced"), std::string::npos) << tip;
    engine.Report(100);
    Settle();
}

// Hovered right after its conversion, before its file has been read, a
// row's tooltip shows nothing until it can show the whole: the tracks and
// title with what the conversion said, never the last alone.
TEST_F(WindowTest, ARowsTooltipIsWholeWheneverItShows) {
    testing_support::TempDir dir;
    const fs::path film = dir / "The.Long.Road.mkv";
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f",
                                            "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=1",
                                            "-c:v", "mpeg4", "-c:a", "aac"},
                                           film));
    Make();
    window->AddPaths({QString::fromStdString(film.string())});
    window->Execute(app::ID_CONVERT_START);
    engine.Note("cropped 60:60:0:0");
    Settle();
    engine.Report(100);
    Settle();
    ASSERT_EQ(Statuses(), std::vector<std::string>{"Completed"});

    QWidget* viewport = window->List()->viewport();
    const QPoint at = window->List()->visualRect(window->Model()->index(0, 0)).center();
    QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &hover);
    auto whole = [] {
        const std::string tip = QToolTip::text().toStdString();
        return tip.find("Sound: track 1") != std::string::npos && tip.find("Title: The Long Road") != std::string::npos &&
               tip.find("cropped 60:60:0:0") != std::string::npos;
    };
    if (QToolTip::isVisible()) {
        EXPECT_TRUE(whole()) << QToolTip::text().toStdString();
    }
    QElapsedTimer clock;
    clock.start();
    while (!(QToolTip::isVisible() && whole()) && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (QToolTip::isVisible()) {
            ASSERT_TRUE(whole()) << QToolTip::text().toStdString();
        }
    }
    EXPECT_TRUE(QToolTip::isVisible()) << "the tooltip never showed";
    EXPECT_TRUE(whole()) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

}  // namespace
}  // namespace app_test
