#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "batch/batch_runner.h"
#include "batch/row_choice.h"
#include "convert/thumbnail_writer.h"
#include "tests/support/engine_ref.h"
#include "tests/support/test_support.h"

using namespace engine;
using testing_support::LanesOf;

namespace {

// Opens every input except the named ones; a started file runs until the
// test makes it report.
class FakeEngine : public ConversionEngine {
public:
    std::set<std::string> unopenable;
    std::vector<std::string> log;
    ProgressSink* sink = nullptr;
    bool open = false;

    std::vector<media::TrackRequest> tracks;  // as chosen before each open
    std::vector<FactEdits> facts;            // as set before each start
    void ChooseTracks(const media::TrackRequest& t) override { tracks.push_back(t); }
    void SetFactEdits(const FactEdits& f) override { facts.push_back(f); }
    media::Result OpenInput(const std::string& input) override {
        log.push_back("open " + input);
        if (unopenable.count(input)) return media::Result::Failure(EINVAL, "cannot be opened");
        open = true;
        return media::Result::Ok();
    }
    media::Result Start(const std::string& output, const settings::JobParams&, ProgressSink& s) override {
        log.push_back("start " + output);
        sink = &s;
        return media::Result::Ok();
    }
    void End() override {
        log.push_back("end");
        open = false;
        sink = nullptr;
    }
};

struct BatchFixture : ::testing::Test {
    FakeEngine engine;
    std::deque<std::pair<size_t, Outcome>> posted;  // finish notifications on their way to the owner
    std::vector<std::string> statusTexts;
    std::vector<BatchEnd> ends;
    BatchRunner batch{settings::IpodProfile(), LanesOf(engine),
                      BatchRunner::Hooks{
                          .finished = [this](size_t row, Outcome outcome,
                                             const std::string&) { posted.emplace_back(row, outcome); },
                          .statusLine = [this](const std::string& t) { statusTexts.push_back(t); },
                          .batchEnded = [this](const BatchEnd& e) { ends.push_back(e); }}};

    void SetUp() override {
        settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
        s.outputFolder = "/out/";
        batch.SetSettings(s);
    }
    void Add(std::initializer_list<const char*> paths) {
        for (const char* p : paths) batch.AddFile(p);
    }
    // The running file reports; the owner's loop handles what was posted.
    void Report(int32_t percent) {
        ASSERT_NE(engine.sink, nullptr);
        engine.sink->OnProgress(percent, 1);
        Pump();
    }
    void Pump() {
        while (!posted.empty()) {
            const auto [row, outcome] = posted.front();
            posted.pop_front();
            batch.OnJobFinished(row, outcome);
        }
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> s;
        for (const FileListEntry& r : batch.rows()) s.emplace_back(StatusText(r.status));
        return s;
    }
};

}  // namespace

TEST_F(BatchFixture, UnopenableMiddleFileFailsAndTheNextStartsAtOnce) {
    Add({"/v/a.avi", "/v/b.avi", "/v/c.avi"});
    engine.unopenable = {"/v/b.avi"};
    batch.Start();
    EXPECT_TRUE(batch.busy());
    EXPECT_EQ(statusTexts, std::vector<std::string>{"(1/3) a.avi Opening..."});
    Report(100);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Failed", ""}));
    EXPECT_EQ(batch.RunningRows(), std::vector<size_t>{2});
    EXPECT_TRUE(engine.open);
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"(1/3) a.avi Opening...",
                                                     "(2/3) b.avi Opening...",
                                                     "(2/3) b.avi Conversion failed.",
                                                     "(3/3) c.avi Opening..."}));
    EXPECT_TRUE(ends.empty());
    Report(-1);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Failed", "Failed"}));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, BatchEnd::Kind::Completed);
    EXPECT_EQ(ends[0].failedToStart, 1);  // the worker's failure is not counted
    EXPECT_TRUE(ends[0].failedNotice);
    EXPECT_TRUE(ends[0].nextStep);
    EXPECT_FALSE(ends[0].shutdown);
    EXPECT_FALSE(batch.busy());
    EXPECT_EQ(engine.log, (std::vector<std::string>{"open /v/a.avi", "start /out/a.mp4", "end",
                                                    "open /v/b.avi", "end", "open /v/c.avi",
                                                    "start /out/c.mp4", "end"}));
}

TEST_F(BatchFixture, EveryFileFailingToOpenShowsOnlyTheNotice) {
    Add({"/v/a.avi", "/v/b.avi"});
    engine.unopenable = {"/v/a.avi", "/v/b.avi"};
    settings::ConversionSettings s = batch.settings();
    s.shutdown = 1;
    batch.SetSettings(s);
    batch.Start();
    EXPECT_FALSE(batch.busy());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Failed", "Failed"}));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, BatchEnd::Kind::NoneStarted);
    EXPECT_EQ(ends[0].failedToStart, 2);
    EXPECT_TRUE(ends[0].failedNotice);
    EXPECT_FALSE(ends[0].nextStep);
    EXPECT_FALSE(ends[0].shutdown);
}

TEST_F(BatchFixture, CancelMarksTheCurrentRowAndLeavesLaterRowsAlone) {
    Add({"/v/a.avi", "/v/b.avi", "/v/c.avi"});
    engine.unopenable = {"/v/c.avi"};
    batch.Start();
    Report(100);
    Report(100);  // c.avi fails to open: its row now reads "Failed"
    ends.clear();
    engine.unopenable.clear();
    batch.Start();
    Report(100);
    Report(30);
    batch.Cancel();
    EXPECT_TRUE(batch.busy());  // the stop takes effect at the next report
    Report(31);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Canceled", "Failed"}));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, BatchEnd::Kind::Canceled);
    EXPECT_FALSE(ends[0].nextStep);
    EXPECT_FALSE(ends[0].failedNotice);
    EXPECT_FALSE(batch.busy());
    EXPECT_FALSE(engine.open);
    // A new batch starts again from the first row with the flag cleared.
    batch.Start();
    EXPECT_TRUE(batch.busy());
    EXPECT_FALSE(batch.sink().CancelRequested());
}

TEST_F(BatchFixture, CancelAfterCompletionKeepsCompletedAndEndsTheBatch) {
    Add({"/v/a.avi", "/v/b.avi"});
    batch.Start();
    engine.sink->OnProgress(100, 1);  // posted, not yet handled
    batch.Cancel();
    Pump();
    // The row the stop kept from starting is canceled too.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Canceled"}));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, BatchEnd::Kind::Canceled);
    EXPECT_EQ(engine.log.size(), 3u);  // b.avi never opened
}

TEST_F(BatchFixture, ShutdownAfterACompletedBatchReplacesTheDialogs) {
    Add({"/v/a.avi", "/v/b.avi"});
    engine.unopenable = {"/v/b.avi"};
    settings::ConversionSettings s = batch.settings();
    s.shutdown = 1;
    batch.SetSettings(s);
    batch.Start();
    Report(100);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, BatchEnd::Kind::Completed);
    EXPECT_TRUE(ends[0].shutdown);
    EXPECT_FALSE(ends[0].failedNotice);
    EXPECT_FALSE(ends[0].nextStep);
}

TEST_F(BatchFixture, RowsAddedDuringTheBatchJoinIt) {
    Add({"/v/a.avi"});
    batch.Start();
    Add({"/v/late.avi"});
    EXPECT_FALSE(batch.RemoveRow(0));
    EXPECT_FALSE(batch.MoveRow(0, 1));
    EXPECT_FALSE(batch.Clear());
    Report(100);
    EXPECT_TRUE(batch.busy());
    EXPECT_EQ(statusTexts.back(), "(2/2) late.avi Opening...");
    Report(100);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Completed"}));
    EXPECT_TRUE(batch.RemoveRow(0));
    EXPECT_EQ(batch.rows().size(), 1u);
}

// A Start that leaves done rows alone takes the rows not Completed and the
// Completed ones whose output has gone; a row reset waits again and is
// taken. The rows left out are no part of the batch, nor of its time left.
TEST_F(BatchFixture, StartOfTheRowsNotDoneLeavesCompletedOutputsAlone) {
    testing_support::TempDir dir;
    settings::ConversionSettings s = batch.settings();
    s.outputFolder = dir.path().string() + "/";
    batch.SetSettings(s);
    Add({"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/d.avi", "/v/e.avi"});
    engine.unopenable = {"/v/d.avi"};
    batch.Start();
    for (int i = 0; i < 4; ++i) Report(100);
    ASSERT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Completed", "Completed", "Failed", "Completed"}));
    // a, c and e are still there; b's output has gone.
    for (const char* name : {"a.mp4", "c.mp4", "e.mp4"}) testing_support::WriteFile(dir / name, "movie");
    EXPECT_FALSE(WantsConverting(batch.rows()[0], s.outputFolder));
    EXPECT_TRUE(WantsConverting(batch.rows()[1], s.outputFolder));
    EXPECT_TRUE(WantsConverting(batch.rows()[3], s.outputFolder));
    ASSERT_TRUE(batch.ResetRow(4));
    EXPECT_EQ(Statuses().back(), "");

    engine.log.clear();
    engine.unopenable.clear();
    ends.clear();
    batch.Start(BatchRunner::StartRows::NotDone);
    Add({"/v/late.avi"});
    EXPECT_FALSE(batch.ResetRow(0));  // not while a batch runs
    EXPECT_EQ(batch.Stages(), (std::vector<RowStage>{RowStage::Out, RowStage::Running, RowStage::Out,
                                                     RowStage::Waiting, RowStage::Waiting, RowStage::Waiting}));
    EXPECT_EQ(statusTexts.back(), "(2/5) b.avi Opening...");
    for (int i = 0; i < 4; ++i) Report(100);
    const std::string out = s.outputFolder;
    EXPECT_EQ(engine.log, (std::vector<std::string>{"open /v/b.avi", "start " + out + "b.mp4", "end", "open /v/d.avi",
                                                    "start " + out + "d.mp4", "end", "open /v/e.avi",
                                                    "start " + out + "e.mp4", "end", "open /v/late.avi",
                                                    "start " + out + "late.mp4", "end"}));
    EXPECT_EQ(Statuses(), std::vector<std::string>(6, "Completed"));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].converted, 4);

    // Every row: the Completed ones with their outputs too.
    engine.log.clear();
    batch.Start();
    EXPECT_EQ(engine.log.front(), "open /v/a.avi");
}

TEST_F(BatchFixture, ProgressTextFollowsTheRunningRow) {
    std::vector<std::string> shown;
    FakeEngine e;
    BatchRunner b(settings::IpodProfile(), LanesOf(e),
                  {.progressText = [&](size_t, const std::string& t) { shown.push_back(t); }},
                  [] { return std::chrono::milliseconds(1); });
    b.AddFile("/v/one.avi");
    b.AddFile("/v/two.avi");
    b.Start();
    e.sink->OnProgress(100, 1);
    EXPECT_EQ(shown, std::vector<std::string>{"(1/2)  one.avi  100%"});
}

TEST(BatchPsp, TheOpeningLineNamesTheInputAndTheFormatDecidesTheSubfolder) {
    FakeEngine engine;
    std::vector<std::string> texts;
    BatchRunner batch(settings::PspProfile(), LanesOf(engine),
                      {.statusLine = [&](const std::string& t) { texts.push_back(t); }});
    settings::ConversionSettings s = settings::DefaultSettings(settings::PspProfile());
    s.outputFolder = "/out/";
    s.format = 0;
    batch.SetSettings(s);
    batch.AddFile("/v/clip.avi");
    batch.Start();
    EXPECT_EQ(texts, std::vector<std::string>{"(1/1) clip.avi Opening..."});
    EXPECT_EQ(engine.log.back(), "start /out/100ANV01/clip.mp4");
    EXPECT_EQ(batch.rows()[0].record.format, 0);
}

TEST(UniqueNames, AddingARowWithATakenOutputNameNumbersIt) {
    FakeEngine engine;
    BatchRunner batch(settings::IpodProfile(), LanesOf(engine), {});
    const char* inputs[] = {"/a/clip.avi", "/b/clip.mkv", "/c/clip.mp4", "/a/other.avi",
                            "/d/clip (2).avi", "/e/noext"};
    const char* expected[] = {"clip.mp4",     "clip (2).mp4", "clip (3).mp4",
                              "other.mp4",    "clip (2) (2).mp4", "noext.mp4"};
    for (size_t i = 0; i < std::size(inputs); ++i) {
        size_t row = batch.AddFile(inputs[i]);
        EXPECT_EQ(batch.rows()[row].outputName, expected[i]) << inputs[i];
    }
    // A freed name is used again.
    ASSERT_TRUE(batch.RemoveRow(1));
    EXPECT_EQ(batch.rows()[batch.AddFile("/f/clip.wmv")].outputName, "clip (2).mp4");
}

namespace {

// Whether `name` ends a whole UTF-8 character: a continuation byte never
// starts the next one.
bool WholeCharacters(const std::string& name) {
    size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > name.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace

// However long the input's name, every output name the batch gives (the
// name, its " (2)", its ".THM") fits the longest name a folder takes; the
// stem gives way at a character boundary, and the names stay unique.
TEST(UniqueNames, EveryNameFitsTheFolderAndCutsNoCharacter) {
    const std::string e = "\xC3\xA9";        // "é", 2 bytes
    const std::string kana = "\xE3\x81\x82";  // "あ", 3 bytes
    const struct {
        std::string stem;       // of the input, before ".mkv"
        size_t longest;         // the folder's longest name
        std::string kept;       // the stem the first output keeps
        std::string keptAgain;  // the stem of the second, before " (2).mp4"
    } cases[] = {
        {"short", 255, "short", "short"},
        {std::string(251, 'a'), 255, std::string(251, 'a'), std::string(247, 'a')},
        {std::string(252, 'a'), 255, std::string(251, 'a'), std::string(247, 'a')},
        {Repeated(e, 126), 255, Repeated(e, 125), Repeated(e, 123)},
        {"x" + Repeated(kana, 84), 255, "x" + Repeated(kana, 83), "x" + Repeated(kana, 82)},
        {Repeated(kana, 80), 143, Repeated(kana, 46), Repeated(kana, 45)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem.size());
        const auto taken = [](const std::string&) { return false; };
        const std::string first = FirstFreeName(OutputNameOf(c.stem + ".mkv"), taken, c.longest);
        std::set<std::string> rows = {first};
        const std::string second =
            FirstFreeName(c.stem + ".mp4", [&](const std::string& name) { return rows.count(name) > 0; }, c.longest);
        EXPECT_EQ(first, c.kept + ".mp4");
        EXPECT_EQ(second, c.keptAgain + " (2).mp4");
        for (const std::string& name : {first, second, ThumbnailPathOf(first), ThumbnailPathOf(second)}) {
            EXPECT_LE(name.size(), c.longest) << name;
            EXPECT_TRUE(WholeCharacters(name)) << name;
        }
    }
    // A row's name as the batch gives it: the same rule, at the common limit.
    FakeEngine engine;
    BatchRunner batch(settings::IpodProfile(), LanesOf(engine), {});
    const std::string stem = Repeated(e, 126);
    EXPECT_EQ(batch.rows()[batch.AddFile("/a/" + stem + ".mkv")].outputName, Repeated(e, 125) + ".mp4");
    EXPECT_EQ(batch.rows()[batch.AddFile("/b/" + stem + ".avi")].outputName, Repeated(e, 123) + " (2).mp4");
    EXPECT_EQ(LongestNameIn("/"), kLongestName);
    EXPECT_EQ(LongestNameIn("/no/such/folder/at/all"), kLongestName);
}

TEST_F(BatchFixture, TheEndCountsWhatWasConvertedAndWhatFailed) {
    Add({"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/d.avi"});
    engine.unopenable = {"/v/b.avi"};
    batch.Start();
    Report(100);
    Report(-1);
    Report(100);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].converted, 2);
    EXPECT_EQ(ends[0].failed, 2);  // one to start, one later
    EXPECT_EQ(ends[0].failedToStart, 1);

    // A second batch counts afresh; a stopped file is neither.
    batch.Start();
    Report(100);  // a; b fails to start, c starts
    batch.Cancel();
    Report(50);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].kind, BatchEnd::Kind::Canceled);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Failed", "Canceled", "Completed"}));
    EXPECT_EQ(ends[1].converted, 1);
    EXPECT_EQ(ends[1].failed, 1);
}

TEST_F(BatchFixture, PauseLastsUntilResumeStopOrTheBatchsEnd) {
    Add({"/v/a.avi", "/v/b.avi"});
    batch.SetPaused(true);  // idle: nothing to pause
    EXPECT_FALSE(batch.paused());
    batch.Start();
    batch.SetPaused(true);
    EXPECT_TRUE(batch.paused());
    Report(100);  // the end of a file is not held back; the next starts paused
    EXPECT_TRUE(batch.busy());
    EXPECT_TRUE(batch.paused());
    batch.SetPaused(false);
    EXPECT_FALSE(batch.paused());
    batch.SetPaused(true);
    batch.Cancel();  // a stop lifts the pause, so the worker hears it at once
    EXPECT_FALSE(batch.paused());
    Report(10);
    EXPECT_FALSE(batch.busy());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Completed", "Canceled"}));

    batch.Start();
    batch.SetPaused(true);
    Report(100);
    Report(-1);
    EXPECT_FALSE(batch.busy());
    EXPECT_FALSE(batch.paused());
}

// Each file opens with the settings' preferences and its own row's choice,
// and starts with what its row says of it.
TEST_F(BatchFixture, EachFileUsesItsRowsChoice) {
    settings::ConversionSettings s = batch.settings();
    s.subtitles = media::SubtitleMode::Burn;
    s.subtitleLanguage = {"fre"};
    batch.SetSettings(s);
    Add({"/v/a.mkv", "/v/b.mkv"});
    FileListEntry b = batch.rows()[1];
    media::TrackChoice choice;
    choice.soundTrack = 2;
    choice.subtitles = media::TrackChoice::Subtitles::None;
    SetTracks(b, choice);
    FactEdits bee;
    bee.title = "Bee";
    SetFacts(b, bee);
    ASSERT_TRUE(batch.SetRowOptions(1, b.options));
    batch.Start();
    EXPECT_FALSE(batch.SetRowOptions(0, {}));  // converting
    Report(100);
    Report(100);
    ASSERT_EQ(engine.tracks.size(), 2u);
    ASSERT_EQ(engine.facts.size(), 2u);
    for (const media::TrackRequest& t : engine.tracks) {
        EXPECT_EQ(t.preferences.subtitles, media::SubtitleMode::Burn);
        EXPECT_EQ(t.preferences.subtitleLanguages, std::vector<std::string>{"fre"});
    }
    EXPECT_EQ(engine.tracks[0].choice, media::TrackChoice{});
    EXPECT_EQ(engine.tracks[1].choice, choice);
    EXPECT_EQ(engine.facts[0], FactEdits{});
    EXPECT_EQ(engine.facts[1].title, "Bee");
}
