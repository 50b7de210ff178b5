// The row's "Tracks and Title" dialog on a small file made here: two sound
// tracks, a subtitle stream and a subtitle file beside it. It lists them,
// returns the chosen track, file or none and the edited facts, and offers
// only the settings' choice for a file that cannot be read.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "app/tracks_dialog.h"
#include "tests/support/test_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using app::RowChoice;
using app::TracksDialog;
using Subtitles = media::TrackChoice::Subtitles;
using Fact = TracksDialog::Fact;

// Every test here shares one temporary folder of media made once for the suite and opens a single
// dialog through Open. The dialog's file chooser is the fixture's own callback, which records the
// folder it was asked in and answers with chosenFile_.
class TracksDialogTest : public ::testing::Test {
protected:
    // Held by pointer so that SetUpTestSuite can create the folder and TearDownTestSuite can
    // release it: it lasts across every test of the suite, including the parameterised fixtures
    // derived from this one.
    static inline std::unique_ptr<testing_support::TempDir> dir;
    static inline fs::path episode, sidecar, broken;

    static void SetUpTestSuite() {
        dir = std::make_unique<testing_support::TempDir>();
        // Written first because it serves twice: as the fourth input mapped into the episode as
        // its subtitle stream, and as the source copied to the sidecar.
        testing_support::WriteFile(*dir / "signs.srt", "1\n00:00:00,200 --> 00:00:00,800\nA sign\n\n");
        // English sound first, Japanese second with a title and marked
        // default; an English subtitle stream marked forced.
        episode = *dir / "Northern.Lights.S02E05.The.Storm.mkv";
        // One second each of a test picture and two sine tones, plus the SubRip file; every input
        // is mapped, so the episode has one video, two sound tracks and one subtitle stream. The
        // first sound track has two channels and no default mark; the second is mono. Failing here
        // returns from SetUpTestSuite.
        ASSERT_TRUE(testing_support::MakeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
             "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=1",
             "-f", "lavfi", "-i", "sine=frequency=1500:sample_rate=44100:duration=1",
             "-i", (*dir / "signs.srt").string(),
             "-map", "0", "-map", "1", "-map", "2", "-map", "3",
             "-c:v", "mpeg4", "-c:a", "aac", "-ac:a:0", "2", "-ac:a:1", "1", "-c:s", "srt",
             "-metadata:s:a:0", "language=eng", "-disposition:a:0", "0",
             "-metadata:s:a:1", "language=jpn", "-metadata:s:a:1", "title=Commentary",
             "-disposition:a:1", "default",
             "-metadata:s:s:0", "language=eng", "-metadata:s:s:0", "title=Signs",
             "-disposition:s:0", "forced"},
            episode));
        // Named as the episode's stem plus a language part, so the dialog finds it beside the
        // input; the listing expects its language as "fra".
        sidecar = *dir / "Northern.Lights.S02E05.The.Storm.fre.srt";
        fs::copy_file(*dir / "signs.srt", sidecar);
        // 4096 bytes of 'x' under a film-like name: a file that exists but holds no readable
        // media, while its name still yields facts.
        broken = *dir / "Broken.Film.2001.mkv";
        testing_support::WriteFile(broken, std::string(4096, 'x'));
    }
    static void TearDownTestSuite() { dir.reset(); }

    // Opens the dialog on `path` and waits until it has read the file.
    TracksDialog& Open(const fs::path& path, const RowChoice& current = {},
                       const media::TrackPreferences& preferences = {}) {
        // Replaces any dialog from an earlier Open. `chosenFile_` is read when "Other File..." is
        // clicked, not when the dialog is opened, so a test may set it before or after this call;
        // it stays empty unless the test sets it.
        dialog_ = std::make_unique<TracksDialog>(QString::fromStdString(path.string()), preferences, current,
                                                 [this](QWidget*, const QString& folder) {
                                                     folders_.push_back(folder.toStdString());
                                                     return chosenFile_;
                                                 });
        // The spy exists before show(), so an early `listed` is not missed; `wait` runs the event
        // loop for up to 20 s. The check does not stop the test, so the dialog is still returned.
        QSignalSpy listed(dialog_.get(), &TracksDialog::listed);
        dialog_->show();
        EXPECT_TRUE(listed.wait(20000)) << "the file was never read";
        return *dialog_;
    }

    // Gives the text of every column, or an empty vector when the row is missing, so a comparison
    // fails showing no columns instead of crashing.
    static std::vector<std::string> Row(QTreeWidget* list, int row) {
        std::vector<std::string> texts;
        const QTreeWidgetItem* item = list->topLevelItem(row);
        if (!item) return texts;
        for (int c = 0; c < list->columnCount(); ++c) texts.push_back(item->text(c).toStdString());
        return texts;
    }
    // The placeholder text makes a missing row fail its comparison readably.
    static std::string First(QTreeWidget* list, int row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        return item ? item->text(0).toStdString() : std::string("(no row)");
    }
    // A list with no current item gives -1.
    static int CurrentRow(QTreeWidget* list) { return list->indexOfTopLevelItem(list->currentItem()); }

    // Kept in the fixture so that tests can still read the dialog after accept() and after Open
    // has returned.
    std::unique_ptr<TracksDialog> dialog_;
    QString chosenFile_;
    std::vector<std::string> folders_;
};

TEST_F(TracksDialogTest, ListsTheSoundAndSubtitleTracksAndTheFileBesideIt) {
    Open(episode);
    QTreeWidget* sound = dialog_->SoundList();
    ASSERT_EQ(sound->topLevelItemCount(), 3);
    // With default preferences, Automatic takes the track marked default, the Japanese one.
    EXPECT_EQ(First(sound, 0), "Automatic (by the settings): track 2");  // the one marked default
    // The numbers are 1-based; the last column says "yes" only for the track marked default.
    EXPECT_EQ(Row(sound, 1), (std::vector<std::string>{"1", "eng", "aac", "2", "", ""}));
    EXPECT_EQ(Row(sound, 2), (std::vector<std::string>{"2", "jpn", "aac", "1", "Commentary", "yes"}));

    QTreeWidget* subtitles = dialog_->SubtitleList();
    ASSERT_EQ(subtitles->topLevelItemCount(), 4);
    EXPECT_EQ(First(subtitles, 0), "Automatic (by the settings): none");  // subtitles None in the settings
    EXPECT_EQ(First(subtitles, 1), "None");
    EXPECT_EQ(Row(subtitles, 2), (std::vector<std::string>{"1", "eng", "subrip", "Signs", "", "yes"}));
    // The sidecar row says "File" where a stream has its number, and gives the file's name; its
    // language is shown as "fra" although the name says "fre".
    EXPECT_EQ(Row(subtitles, 3),
              (std::vector<std::string>{"File", "fra", "srt", sidecar.filename().string(), "", ""}));

    // An empty RowChoice opens both lists on Automatic.
    EXPECT_EQ(CurrentRow(sound), 0);
    EXPECT_EQ(CurrentRow(subtitles), 0);
    EXPECT_TRUE(sound->isEnabled());
    EXPECT_TRUE(dialog_->OtherFileButton()->isEnabled());
    EXPECT_TRUE(dialog_->FileNote()->isHidden());
    // The facts found in the name also serve as the fields' placeholders, so an empty field keeps
    // what was found.
    EXPECT_EQ(dialog_->FoundLine()->text().toStdString(),
              "Northern Lights \u2013 S02E05 \u2013 The Storm (a TV episode)");
    EXPECT_EQ(dialog_->Field(Fact::Show)->placeholderText(), "Northern Lights");
    EXPECT_EQ(dialog_->Field(Fact::Season)->placeholderText(), "2");
    EXPECT_EQ(dialog_->Field(Fact::Episode)->placeholderText(), "5");
    EXPECT_EQ(dialog_->Field(Fact::Title)->placeholderText(), "The Storm");
}

// What "Automatic" stands for follows the settings.
struct AutomaticCase {
    const char* name;
    media::TrackPreferences preferences;
    const char* sound;
    const char* subtitles;
};

std::ostream& operator<<(std::ostream& out, const AutomaticCase& c) { return out << c.name; }

class AutomaticChoice : public TracksDialogTest, public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(AutomaticChoice, SaysWhatTheSettingsTake) {
    const AutomaticCase& c = GetParam();
    Open(episode, {}, c.preferences);
    EXPECT_EQ(First(dialog_->SoundList(), 0), c.sound);
    EXPECT_EQ(First(dialog_->SubtitleList(), 0), c.subtitles);
}

// EnglishFirst picks sound track 1 by language. BurnInFrenchFileFirst has no sound language, so it
// falls to the default track 2, and it picks the sidecar by its "fre". ForcedStream picks stream
// 1, which is English and marked forced.
INSTANTIATE_TEST_SUITE_P(
    Settings, AutomaticChoice,
    ::testing::Values(AutomaticCase{"EnglishFirst",
                                    {{"eng"}, media::SubtitleMode::None, {}},
                                    "Automatic (by the settings): track 1",
                                    "Automatic (by the settings): none"},
                      AutomaticCase{
                          "BurnInFrenchFileFirst",
                          {{}, media::SubtitleMode::Burn, {"fre"}},
                          "Automatic (by the settings): track 2",
                          "Automatic (by the settings): file Northern.Lights.S02E05.The.Storm.fre.srt"},
                      AutomaticCase{"ForcedStream",
                                    {{"jpn"}, media::SubtitleMode::Forced, {"eng"}},
                                    "Automatic (by the settings): track 2",
                                    "Automatic (by the settings): track 1"}),
    [](const ::testing::TestParamInfo<AutomaticCase>& p) { return std::string(p.param.name); });

// A row chosen in each list gives that choice.
struct ChoiceCase {
    const char* name;
    int soundRow;
    int subtitleRow;  // -1: a file from "Other File..."
    media::TrackChoice expected;
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) { return out << c.name; }

class ChosenTracks : public TracksDialogTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChosenTracks, OkReturnsTheChoice) {
    const ChoiceCase& c = GetParam();
    // The path need not exist: the dialog only takes it from the chooser.
    chosenFile_ = QString::fromStdString((dir->path() / "elsewhere" / "other.ass").string());
    // Opened with a choice of its own, so that Automatic is a change too.
    RowChoice before;
    // Opening on sound track 1 with no subtitles makes the BothAutomatic case a real change.
    before.tracks.soundTrack = 1;
    before.tracks.subtitles = Subtitles::None;
    Open(episode, before);
    QTreeWidget* sound = dialog_->SoundList();
    QTreeWidget* subtitles = dialog_->SubtitleList();
    // Sound rows: 0 is Automatic, 1 and 2 are the tracks. Subtitle rows: 0 Automatic, 1 None, 2
    // the stream, 3 the sidecar.
    sound->setCurrentItem(sound->topLevelItem(c.soundRow));
    if (c.subtitleRow >= 0)
        subtitles->setCurrentItem(subtitles->topLevelItem(c.subtitleRow));
    else
        dialog_->OtherFileButton()->click();
    dialog_->accept();
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    media::TrackChoice expected = c.expected;
    if (c.subtitleRow < 0) {
        expected.subtitleFile = chosenFile_.toStdString();
        // The chooser was asked exactly once, in the folder holding the input.
        EXPECT_EQ(folders_, std::vector<std::string>{dir->path().string()});  // asked beside the input
    }
    // Choosing the sidecar row yields the sidecar's full path.
    if (expected.subtitles == Subtitles::File && c.subtitleRow >= 0) expected.subtitleFile = sidecar.string();
    EXPECT_EQ(dialog_->Result().tracks, expected);
    // No field was touched, so no fact edits come back.
    EXPECT_EQ(dialog_->Result().facts, engine::FactEdits{});
}

// The subtitle track defaults to 0, which the cases use when no stream is chosen.
media::TrackChoice Choice(int32_t sound, Subtitles subtitles, int32_t track = 0) {
    media::TrackChoice c;
    c.soundTrack = sound;
    c.subtitles = subtitles;
    c.subtitleTrack = track;
    return c;
}

// For example, SubtitleStream chooses subtitle row 2 and expects Stream with track 1, the stream's
// 1-based number. FileBesideTheInput and OtherFile get their paths filled in by the test body.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChosenTracks,
    ::testing::Values(ChoiceCase{"BothAutomatic", 0, 0, Choice(0, Subtitles::Automatic)},
                      ChoiceCase{"SecondSoundNoSubtitles", 2, 1, Choice(2, Subtitles::None)},
                      ChoiceCase{"SubtitleStream", 0, 2, Choice(0, Subtitles::Stream, 1)},
                      ChoiceCase{"FileBesideTheInput", 1, 3, Choice(1, Subtitles::File)},
                      ChoiceCase{"OtherFile", 2, -1, Choice(2, Subtitles::File)}),
    [](const ::testing::TestParamInfo<ChoiceCase>& p) { return std::string(p.param.name); });

TEST_F(TracksDialogTest, OpensOnTheRowsChoiceAndOkKeepsIt) {
    // Each pass reopens the dialog, since Open replaces dialog_.
    for (const Subtitles kind : {Subtitles::Stream, Subtitles::File}) {
        RowChoice before;
        before.tracks = Choice(2, kind, kind == Subtitles::Stream ? 1 : 0);
        // A file outside the input's folder has no row among those found.
        if (kind == Subtitles::File) before.tracks.subtitleFile = "/somewhere/else/words.vtt";
        before.facts.title = "Pilot";
        // Episode 0 is kept as set: the field shows "0", and the carried line treats the result as
        // a film.
        before.facts.episode = 0;
        Open(episode, before);
        EXPECT_EQ(CurrentRow(dialog_->SoundList()), 2);
        const int row = CurrentRow(dialog_->SubtitleList());
        // Rows 0 to 3 are as above, so a file from elsewhere becomes row 4.
        EXPECT_EQ(row, kind == Subtitles::Stream ? 2 : 4);  // a file from elsewhere gets a row of its own
        if (kind == Subtitles::File) {
            EXPECT_EQ(First(dialog_->SubtitleList(), 4), "File");
        }
        EXPECT_EQ(dialog_->Field(Fact::Title)->text(), "Pilot");
        EXPECT_EQ(dialog_->Field(Fact::Episode)->text(), "0");
        EXPECT_EQ(dialog_->CarriedLine()->text().toStdString(), "Pilot (a film)");
        dialog_->accept();
        // Pressing OK with nothing changed gives back the whole RowChoice, facts included.
        EXPECT_EQ(dialog_->Result(), before);
    }
}

// The title's surrounding spaces are trimmed, and the season overrides the one found. The show and
// episode fields stay empty, so they are absent from the edits while the carried line keeps them.
TEST_F(TracksDialogTest, EditedFactsOverrideWhatWasFoundAndEmptyFieldsKeepIt) {
    Open(episode);
    dialog_->Field(Fact::Title)->setText(QStringLiteral("  The Calm "));
    dialog_->Field(Fact::Season)->setText(QStringLiteral("3"));
    EXPECT_EQ(dialog_->CarriedLine()->text().toStdString(),
              "Northern Lights \u2013 S03E05 \u2013 The Calm (a TV episode)");
    dialog_->accept();
    engine::FactEdits expected;
    expected.title = "The Calm";
    expected.season = 3;
    EXPECT_EQ(dialog_->Result().facts, expected);
    EXPECT_EQ(dialog_->Result().tracks, media::TrackChoice{});
}

// Sound track 5 and subtitle track 3 exceed the file's two sound tracks and one stream. The note
// names both, both lists fall back to Automatic, and OK returns an empty TrackChoice instead of
// the stale numbers.
TEST_F(TracksDialogTest, TracksChosenBeforeThatTheFileLacksAreSaidAndLeft) {
    RowChoice before;
    before.tracks = Choice(5, Subtitles::Stream, 3);
    Open(episode, before);
    EXPECT_FALSE(dialog_->FileNote()->isHidden());
    EXPECT_EQ(
        dialog_->FileNote()->text().toStdString(),
        "Sound track 5, chosen before, is not in this file. Subtitle track 3, chosen before, is not in this "
        "file.");
    EXPECT_EQ(CurrentRow(dialog_->SoundList()), 0);
    EXPECT_EQ(CurrentRow(dialog_->SubtitleList()), 0);
    dialog_->accept();
    EXPECT_EQ(dialog_->Result().tracks, media::TrackChoice{});
}

// A file that cannot be read: said, only Automatic offered, facts from the
// name still editable.
TEST_F(TracksDialogTest, AFileThatCannotBeReadOffersOnlyAutomatic) {
    // Junk bytes, a missing file and a folder: each is reported the same way.
    for (const fs::path& path : {broken, dir->path() / "missing.avi", dir->path()}) {
        SCOPED_TRACE(path.string());
        RowChoice before;
        before.tracks = Choice(2, Subtitles::None);
        Open(path, before);
        EXPECT_FALSE(dialog_->FileNote()->isHidden());
        EXPECT_TRUE(dialog_->FileNote()->text().startsWith(QStringLiteral("This file cannot be read (")))
            << dialog_->FileNote()->text().toStdString();
        for (QTreeWidget* list : {dialog_->SoundList(), dialog_->SubtitleList()}) {
            ASSERT_EQ(list->topLevelItemCount(), 1);
            // With no tracks known, the Automatic row names no track.
            EXPECT_EQ(First(list, 0), "Automatic (by the settings)");
            EXPECT_FALSE(list->isEnabled());
        }
        EXPECT_FALSE(dialog_->OtherFileButton()->isEnabled());
        dialog_->Field(Fact::Title)->setText(QStringLiteral("Mine"));
        dialog_->accept();
        EXPECT_EQ(dialog_->Result().tracks, media::TrackChoice{});
        // Only the tracks are locked; the facts can still be edited.
        EXPECT_EQ(dialog_->Result().facts.title, std::optional<std::string>("Mine"));
    }
    // Opened without an earlier choice, to show that the facts still come from the name of an
    // unreadable file.
    Open(broken);
    EXPECT_EQ(dialog_->FoundLine()->text().toStdString(), "Broken Film 2001 (a film)");
}

// The dialog is built directly and never shown, so no events run and the file is never read before
// OK.
TEST_F(TracksDialogTest, OkBeforeTheFileIsReadLeavesTheTracksAsTheyWere) {
    RowChoice before;
    before.tracks = Choice(2, Subtitles::Stream, 1);
    TracksDialog dialog(QString::fromStdString(episode.string()), {}, before);
    dialog.accept();  // no event has been handled: nothing has been read
    EXPECT_FALSE(dialog.Listed());
    EXPECT_EQ(dialog.Result(), before);
}

}  // namespace
}  // namespace app_test
