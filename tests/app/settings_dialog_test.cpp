// The settings dialog: lists by format, typed bitrates, typed resolutions,
// what OK stores, the second page of tracks and pictures, and the places of
// the first page's controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <set>

#include "app/dialog_units.h"
#include "app/files_at_once.h"
#include "app/settings_dialog.h"
#include "app/tracks_pictures_page.h"
#include "batch/batch_jobs.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using app::SettingsDialog;
using app::TracksPicturesPage;

namespace app_test {
namespace {

// Open builds and shows a SettingsDialog, Box, Type and Items drive its combo boxes, and Ok
// presses OK. Messages the dialog would show go to messages_ instead of a message box, so a test
// can compare each refusal's exact text.
class SettingsDialogTest : public ::testing::Test {
protected:
    // Without settings the profile's defaults are used; each call replaces and destroys the dialog
    // from any earlier call.
    SettingsDialog& Open(const settings::DeviceProfile& profile,
                         std::optional<settings::ConversionSettings> s = std::nullopt) {
        profile_ = &profile;
        // The third argument is the dialog's message callback; this lambda only records each text,
        // so no modal box blocks the test.
        dialog_ = std::make_unique<SettingsDialog>(
            profile, s ? *s : settings::DefaultSettings(profile),
            [this](QWidget*, const QString& text) { messages_.push_back(text.toStdString()); });
        dialog_->show();
        return *dialog_;
    }
    QComboBox* Box(int id) { return dialog_->Combo(id); }
    // The box's text is replaced the way keys do it: select all, Backspace, then typed keys, so
    // the dialog sees a user's edits rather than a setText.
    void Type(int id, const QString& text) {
        QLineEdit* edit = Box(id)->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Every entry's text in list order, for comparing a whole list at once.
    static std::vector<std::string> Items(QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }
    // OK; true when the dialog ended with it.
    bool Ok() {
        // After a refusal the dialog stays open, so result() is not Accepted and Ok returns false.
        dialog_->accept();
        return dialog_->result() == QDialog::Accepted;
    }

    const settings::DeviceProfile* profile_ = nullptr;
    std::unique_ptr<SettingsDialog> dialog_;
    std::vector<std::string> messages_;
};

// Stored indexes show as their entries: channels 1 is "Mono", audioBitrate 2 is "64 kbps",
// framerate 3 is "29.97" and flip 1 a checked box. The other fields keep the iPod defaults.
TEST_F(SettingsDialogTest, OpensWithTheStoredChoices) {
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.channels = 1;
    s.audioBitrate = 2;
    s.framerate = 3;
    s.flip = 1;
    Open(settings::IpodProfile(), s);
    EXPECT_EQ(Box(SettingsDialog::kFormat)->currentText(), "MPEG4");
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "768 kbps");
    EXPECT_EQ(Box(SettingsDialog::kResolution)->currentText(), "320x240");
    EXPECT_EQ(Box(SettingsDialog::kQuality)->currentText(), "Very High");
    EXPECT_EQ(Box(SettingsDialog::kChannels)->currentText(), "Mono");
    EXPECT_EQ(Box(SettingsDialog::kAudioBitrate)->currentText(), "64 kbps");
    EXPECT_EQ(Box(SettingsDialog::kFramerate)->currentText(), "29.97");
    EXPECT_EQ(Box(SettingsDialog::kSampleRate)->currentText(), "same as input");
    EXPECT_TRUE(dialog_->Check(SettingsDialog::kFlip)->isChecked());
    EXPECT_FALSE(dialog_->Check(SettingsDialog::kShutdown)->isChecked());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result(), s);  // nothing touched, nothing changed
}

// A typed bitrate, a typed size and a quality pick made under MPEG4 do not survive a change of
// format: each format refills the bitrate and resolution lists with its own presets and preselects
// one of each.
TEST_F(SettingsDialogTest, FormatChangeRefillsTheListsWithTheirPresets) {
    Open(settings::IpodProfile());
    Type(SettingsDialog::kBitrate, "999 kbps");
    Type(SettingsDialog::kResolution, "100x100");
    Box(SettingsDialog::kQuality)->setCurrentIndex(1);

    // H264 has six bitrate presets with 512 kbps preselected and five sizes, and its quality is
    // fixed at "Very High" with the box disabled.
    Box(SettingsDialog::kFormat)->setCurrentIndex(0);  // H264
    EXPECT_EQ(Items(Box(SettingsDialog::kBitrate)),
              (std::vector<std::string>{"256 kbps", "384 kbps", "512 kbps", "576 kbps", "640 kbps",
                                        "768 kbps"}));
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "512 kbps");
    EXPECT_EQ(Box(SettingsDialog::kResolution)->count(), 5);
    EXPECT_EQ(Box(SettingsDialog::kResolution)->currentText(), "320x240");
    EXPECT_EQ(Box(SettingsDialog::kQuality)->currentText(), "Very High");
    EXPECT_FALSE(Box(SettingsDialog::kQuality)->isEnabled());

    // H264-LC has nine bitrates up to 1500 kbps, 768 preselected, and thirteen sizes; quality
    // stays disabled.
    Box(SettingsDialog::kFormat)->setCurrentIndex(2);  // H264-LC
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->count(), 9);
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->itemText(8), "1500 kbps");
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "768 kbps");
    EXPECT_EQ(Box(SettingsDialog::kResolution)->count(), 13);
    EXPECT_FALSE(Box(SettingsDialog::kQuality)->isEnabled());

    // Back on MPEG4, quality can be chosen again. OK stores format 1, the preselected bitrate's
    // position and the preselected 320 width.
    Box(SettingsDialog::kFormat)->setCurrentIndex(1);  // MPEG4
    EXPECT_TRUE(Box(SettingsDialog::kQuality)->isEnabled());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().format, 1);
    EXPECT_EQ(dialog_->Result().bitrate, 5);  // the preselected entry's position
    EXPECT_EQ(dialog_->Result().width, 320);
}

// One refused bitrate: the profile (PSP or iPod), the format index picked before typing, the typed
// text and the one message expected.
struct RefusalCase {
    const char* name;
    bool psp;
    int format;
    const char* typed;
    const char* message;
};

class TypedBitrateRefusal : public SettingsDialogTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

// A refused bitrate shows exactly one message and leaves the dialog open and visible.
TEST_P(TypedBitrateRefusal, ShowsTheMessageAndStaysOpen) {
    const RefusalCase& c = GetParam();
    Open(c.psp ? settings::PspProfile() : settings::IpodProfile());
    Box(SettingsDialog::kFormat)->setCurrentIndex(c.format);
    Type(SettingsDialog::kBitrate, c.typed);
    EXPECT_FALSE(Ok());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
}

// The limit follows format and profile: iPod H264 allows 50 to 768, MPEG4 50 to 2500, H264-LC 50
// to 1500, and PSP format 0 allows 50 to 2500. Text without digits gets the same range message,
// and a " kbps" suffix is accepted.
INSTANTIATE_TEST_SUITE_P(
    Limits, TypedBitrateRefusal,
    ::testing::Values(
        RefusalCase{"H264Above768", false, 0, "800", "Bitrate must be between 50 and 768"},
        RefusalCase{"H264Below50", false, 0, "49", "Bitrate must be between 50 and 768"},
        RefusalCase{"NoDigits", false, 0, "fast", "Bitrate must be between 50 and 768"},
        RefusalCase{"Mpeg4Above2500", false, 1, "2501 kbps", "Bitrate must be between 50 and 2500"},
        RefusalCase{"H264LcAbove1500", false, 2, "1501", "Bitrate must be between 50 and 1500"},
        RefusalCase{"PspBelow50", true, 0, "20 kbps", "Bitrate must be between 50 and 2500"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// A typed bitrate is stored as its number of kbps, 1000 here, and OK shows no message.
TEST_F(SettingsDialogTest, TypedBitrateIsStoredAsItsNumber) {
    Open(settings::IpodProfile());
    Type(SettingsDialog::kBitrate, "1000 kbps");
    ASSERT_TRUE(Ok());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(dialog_->Result().bitrate, 1000);
}

// A stored 1000 shows in the editable text as "1000 kbps", and OK returns 1000 without it being
// typed again.
TEST_F(SettingsDialogTest, AStoredTypedBitrateShowsAsTextAndSurvivesOk) {
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.bitrate = 1000;
    Open(settings::IpodProfile(), s);
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "1000 kbps");
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().bitrate, 1000);
}

// Unlike a typed value, a pick from the list is stored as its position: the ninth entry stores 8.
TEST_F(SettingsDialogTest, ChosenListEntryIsStoredAsItsPosition) {
    Open(settings::IpodProfile());
    QComboBox* box = Box(SettingsDialog::kBitrate);
    box->setCurrentIndex(8);
    emit box->activated(8);  // as a pick from the list does
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().bitrate, 8);
}

// One typed size: the profile, the text typed, and the width and height OK must store.
struct ResolutionCase {
    const char* name;
    bool psp;
    const char* typed;
    int width;
    int height;
};

class TypedResolution : public SettingsDialogTest,
                        public ::testing::WithParamInterface<ResolutionCase> {};

// A typed size is rounded up to the profile's step: 321x241 becomes 324x244 on the iPod, a
// multiple of 4, and 328x248 on the PSP, a multiple of 8.
TEST_P(TypedResolution, IsRaisedToTheProfilesStep) {
    const ResolutionCase& c = GetParam();
    Open(c.psp ? settings::PspProfile() : settings::IpodProfile());
    Type(SettingsDialog::kResolution, c.typed);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().width, c.width);
    EXPECT_EQ(dialog_->Result().height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TypedResolution,
    ::testing::Values(ResolutionCase{"Ipod", false, "321x241", 324, 244},
                      ResolutionCase{"Psp", true, "321x241", 328, 248}),
    [](const ::testing::TestParamInfo<ResolutionCase>& p) { return std::string(p.param.name); });

// Keys as a user types them into the editable boxes: the typed value or the
// refusal, never a list entry that starts like it.
struct TypingCase {
    const char* name;
    int box;
    const char* typed;
    bool enter;                  // ends with Enter instead of a click on OK
    const char* refusal;         // nullptr: accepted
    int32_t bitrate, width, height;  // stored when accepted
};

// Lets googletest print a case by its name in failure output instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const TypingCase& c) { return out << c.name; }

class TypingIntoEditableBoxes : public SettingsDialogTest,
                                public ::testing::WithParamInterface<TypingCase> {};

// Unlike Type, keys go to the focused combo box itself, as a user's do. The text must then be
// exactly what was typed, with no completion to a list entry that starts the same way.
TEST_P(TypingIntoEditableBoxes, TakesWhatIsTyped) {
    const TypingCase& c = GetParam();
    const settings::ConversionSettings defaults = settings::DefaultSettings(settings::IpodProfile());
    Open(settings::IpodProfile());  // MPEG4: 50 to 2500 kbps
    // Keys go where a user's keys go: to the focused box of the active dialog.
    QApplication::setActiveWindow(dialog_.get());
    QComboBox* box = Box(c.box);
    box->setFocus();
    // Keys reach a box only once its window is active and the box has focus; both are checked
    // first, so a setup failure does not show as a wrong value.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    ASSERT_TRUE(box->hasFocus());
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, c.typed);
    EXPECT_EQ(box->currentText().toStdString(), c.typed);
    // Return in the box must act as OK does and end the dialog or refuse.
    if (c.enter)
        QTest::keyClick(box, Qt::Key_Return);
    else
        dialog_->accept();
    if (c.refusal) {
        EXPECT_NE(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(messages_, std::vector<std::string>{c.refusal});
        return;
    }
    ASSERT_EQ(dialog_->result(), QDialog::Accepted) << ::testing::PrintToString(messages_);
    // Only the field of the box typed into changes; the other field keeps the iPod default.
    EXPECT_EQ(dialog_->Result().bitrate, c.box == SettingsDialog::kBitrate ? c.bitrate : defaults.bitrate);
    EXPECT_EQ(dialog_->Result().width, c.box == SettingsDialog::kResolution ? c.width : defaults.width);
    EXPECT_EQ(dialog_->Result().height, c.box == SettingsDialog::kResolution ? c.height : defaults.height);
}

// The MPEG4 limits of the iPod defaults, and the limits for any typed size.
constexpr const char* kMpeg4Refusal = "Bitrate must be between 50 and 2500";
constexpr const char* kSizeRefusal = "Resolution must be between 16x16 and 720x480";

// Bitrates 150 and 250 are inside 50 to 2500, while 25, 9999 and "abc" are refused. 321x241 is
// raised to 324x244, and 640x48 is already a multiple of 4 (160 and 12 fours), so it stays. Text
// that is not a size is quoted back, and 2x2 and 99999x99999 fall outside 16x16 to 720x480.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypingIntoEditableBoxes,
    ::testing::Values(
        TypingCase{"Bitrate150", SettingsDialog::kBitrate, "150", false, nullptr, 150, 0, 0},
        TypingCase{"Bitrate250ThenEnter", SettingsDialog::kBitrate, "250", true, nullptr, 250, 0, 0},
        TypingCase{"Bitrate25", SettingsDialog::kBitrate, "25", false, kMpeg4Refusal, 0, 0, 0},
        TypingCase{"Bitrate9999", SettingsDialog::kBitrate, "9999", true, kMpeg4Refusal, 0, 0, 0},
        TypingCase{"BitrateAbc", SettingsDialog::kBitrate, "abc", false, kMpeg4Refusal, 0, 0, 0},
        TypingCase{"Resolution321x241", SettingsDialog::kResolution, "321x241", false, nullptr, 0,
                   324, 244},
        TypingCase{"Resolution640x48ThenEnter", SettingsDialog::kResolution, "640x48", true,
                   nullptr, 0, 640, 48},
        // Never stored as 0x0, nor as a size no player takes.
        TypingCase{"ResolutionAbc", SettingsDialog::kResolution, "abc", false,
                   "\"abc\" is not a size; type the width and height, for example 320x240", 0, 0, 0},
        TypingCase{"ResolutionWide", SettingsDialog::kResolution, "wide", true,
                   "\"wide\" is not a size; type the width and height, for example 320x240", 0, 0, 0},
        TypingCase{"Resolution2x2", SettingsDialog::kResolution, "2x2", false, kSizeRefusal, 0, 0, 0},
        TypingCase{"Resolution99999x99999", SettingsDialog::kResolution, "99999x99999", false, kSizeRefusal,
                   0, 0, 0}),
    [](const ::testing::TestParamInfo<TypingCase>& p) { return std::string(p.param.name); });

// On the PSP the sample rate box stays disabled and holds only the one rate the format takes:
// 48000 Hz for format 0, 24000 Hz for format 1.
TEST_F(SettingsDialogTest, PspSampleRateFollowsTheFormat) {
    Open(settings::PspProfile());
    QComboBox* rate = Box(SettingsDialog::kSampleRate);
    EXPECT_FALSE(rate->isEnabled());
    Box(SettingsDialog::kFormat)->setCurrentIndex(0);
    EXPECT_EQ(Items(rate), std::vector<std::string>{"48000 Hz"});
    Box(SettingsDialog::kFormat)->setCurrentIndex(1);
    EXPECT_EQ(Items(rate), std::vector<std::string>{"24000 Hz"});
    EXPECT_FALSE(rate->isEnabled());
}

// Most boxes store their picked index, but the channels box's first entry stores 1, the same value
// that showed as "Mono" when the dialog opened.
TEST_F(SettingsDialogTest, OkStoresTheAudioAndOtherChoices) {
    Open(settings::IpodProfile());
    Box(SettingsDialog::kChannels)->setCurrentIndex(0);
    Box(SettingsDialog::kAudioBitrate)->setCurrentIndex(5);
    Box(SettingsDialog::kSampleRate)->setCurrentIndex(3);
    Box(SettingsDialog::kPasses)->setCurrentIndex(1);
    Box(SettingsDialog::kDisplayAspect)->setCurrentIndex(1);
    Box(SettingsDialog::kSourceAspect)->setCurrentIndex(3);
    dialog_->Check(SettingsDialog::kShutdown)->setChecked(true);
    ASSERT_TRUE(Ok());
    const settings::ConversionSettings& r = dialog_->Result();
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.audioBitrate, 5);
    EXPECT_EQ(r.samplerate, 3);
    EXPECT_EQ(r.multipass, 1);
    EXPECT_EQ(r.displayAspectRatio, 1);
    EXPECT_EQ(r.sourceAspectRatio, 3);
    EXPECT_EQ(r.shutdown, 1);
}

// The tracks and pictures settings as the second page shows them, and OK
// with nothing touched gives them back as they were.
struct SecondPageCase {
    // One setting of the second page: the stored values, then the texts its fields and boxes must
    // show, and the note under the sound language field.
    const char* name;
    bool psp;
    std::vector<std::string> sound;
    media::SubtitleMode subtitles;
    std::vector<std::string> subtitleLanguages;
    int32_t deinterlace, crop;
    // What the controls show.
    const char* soundText;
    const char* subtitlesText;
    const char* subtitleLanguageText;
    const char* deinterlaceText;
    const char* cropText;
    const char* soundNote;
};

std::ostream& operator<<(std::ostream& out, const SecondPageCase& c) { return out << c.name; }

class SecondPageRoundTrip : public SettingsDialogTest,
                            public ::testing::WithParamInterface<SecondPageCase> {};

// The values are stored directly in the settings, then each control's text is compared. OK with
// nothing touched must return the settings unchanged, so showing the lists and reading them back
// alters nothing.
TEST_P(SecondPageRoundTrip, ShowsTheSettingsAndOkKeepsThem) {
    const SecondPageCase& c = GetParam();
    const settings::DeviceProfile& profile = c.psp ? settings::PspProfile() : settings::IpodProfile();
    settings::ConversionSettings s = settings::DefaultSettings(profile);
    s.audioLanguage = c.sound;
    s.subtitles = c.subtitles;
    s.subtitleLanguage = c.subtitleLanguages;
    s.deinterlace = c.deinterlace;
    s.crop = c.crop;
    Open(profile, s);
    EXPECT_EQ(dialog_->Edit(TracksPicturesPage::kSoundLanguage)->text().toStdString(), c.soundText);
    EXPECT_EQ(Box(TracksPicturesPage::kSubtitles)->currentText().toStdString(), c.subtitlesText);
    EXPECT_EQ(dialog_->Edit(TracksPicturesPage::kSubtitleLanguage)->text().toStdString(),
              c.subtitleLanguageText);
    EXPECT_EQ(Box(TracksPicturesPage::kDeinterlace)->currentText().toStdString(), c.deinterlaceText);
    EXPECT_EQ(Box(TracksPicturesPage::kCrop)->currentText().toStdString(), c.cropText);
    EXPECT_EQ(dialog_->SecondPage()->Note(TracksPicturesPage::kSoundLanguage)->text().toStdString(),
              c.soundNote);
    ASSERT_TRUE(Ok()) << ::testing::PrintToString(messages_);
    EXPECT_EQ(dialog_->Result(), s);
}

// The fields join codes with commas and no spaces, while the note joins them with ", " after
// "Kept: ", or says "No preference" when the list is empty. Deinterlace 0, 1 and 2 show "Auto",
// "On" and "Off"; crop 0 and 1 show "Auto" and "Off".
INSTANTIATE_TEST_SUITE_P(Settings, SecondPageRoundTrip,
                         ::testing::Values(SecondPageCase{"Defaults",
                                                          false,
                                                          {},
                                                          media::SubtitleMode::None,
                                                          {},
                                                          0,
                                                          0,
                                                          "",
                                                          "None",
                                                          "",
                                                          "Auto",
                                                          "Auto",
                                                          "No preference"},
                                           SecondPageCase{"JapaneseFirstBurnIn",
                                                          false,
                                                          {"jpn", "eng"},
                                                          media::SubtitleMode::Burn,
                                                          {"eng"},
                                                          1,
                                                          1,
                                                          "jpn,eng",
                                                          "Burn in",
                                                          "eng",
                                                          "On",
                                                          "Off",
                                                          "Kept: jpn, eng"},
                                           SecondPageCase{"ForcedOnlyNoDeinterlacing",
                                                          true,
                                                          {"ger"},
                                                          media::SubtitleMode::Forced,
                                                          {"fre", "ger"},
                                                          2,
                                                          0,
                                                          "ger",
                                                          "Forced only",
                                                          "fre,ger",
                                                          "Off",
                                                          "Auto",
                                                          "Kept: ger"}),
                         [](const ::testing::TestParamInfo<SecondPageCase>& p) {
                             return std::string(p.param.name);
                         });

// " JPN , eng, jpn," is trimmed, lowercased and stripped of the repeated jpn and the trailing
// empty item, leaving {"jpn", "eng"} with no message. Subtitle index 2 stores Burn.
TEST_F(SettingsDialogTest, OkStoresTheTracksAndPicturesChoices) {
    Open(settings::PspProfile());
    dialog_->ShowPage(1);
    dialog_->Edit(TracksPicturesPage::kSoundLanguage)->setText(QStringLiteral(" JPN , eng, jpn,"));
    dialog_->Edit(TracksPicturesPage::kSubtitleLanguage)->setText(QStringLiteral("fre"));
    Box(TracksPicturesPage::kSubtitles)->setCurrentIndex(2);
    Box(TracksPicturesPage::kDeinterlace)->setCurrentIndex(2);
    Box(TracksPicturesPage::kCrop)->setCurrentIndex(1);
    ASSERT_TRUE(Ok()) << ::testing::PrintToString(messages_);
    const settings::ConversionSettings& r = dialog_->Result();
    EXPECT_EQ(r.audioLanguage, (std::vector<std::string>{"jpn", "eng"}));  // a repeat is no refusal
    EXPECT_EQ(r.subtitleLanguage, std::vector<std::string>{"fre"});
    EXPECT_EQ(r.subtitles, media::SubtitleMode::Burn);
    EXPECT_EQ(r.deinterlace, 2);
    EXPECT_EQ(r.crop, 1);
    EXPECT_TRUE(messages_.empty());
}

// Codes that are none are never dropped without a word: the field's note
// says so while typing, and OK says so, shows what is kept, and stays open.
struct LanguageTypingCase {
    const char* name;
    int field;
    const char* typed;
    const char* note;
    const char* message;  // nullptr: accepted at once
    const char* kept;     // the field after OK
    std::vector<std::string> stored;
};

std::ostream& operator<<(std::ostream& out, const LanguageTypingCase& c) { return out << c.name; }

class LanguageTyping : public SettingsDialogTest, public ::testing::WithParamInterface<LanguageTypingCase> {};

// The note updates while typing. OK is pressed from the first page, so a refusal must turn to page
// 1, where the field is. The field then holds only the kept codes, so a second OK stands without a
// message.
TEST_P(LanguageTyping, SaysWhatIsLeftOutAndKeepsTheRest) {
    const LanguageTypingCase& c = GetParam();
    Open(settings::IpodProfile());
    dialog_->ShowPage(1);
    QLineEdit* edit = dialog_->Edit(c.field);
    QTest::keyClicks(edit, c.typed);
    EXPECT_EQ(dialog_->SecondPage()->Note(c.field)->text().toStdString(), c.note);
    dialog_->ShowPage(0);
    dialog_->accept();
    if (c.message) {
        EXPECT_NE(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        EXPECT_EQ(dialog_->Page(), 1);  // the field is in sight
        EXPECT_EQ(edit->text().toStdString(), c.kept);
        messages_.clear();
        dialog_->accept();  // what is kept now stands
    }
    ASSERT_EQ(dialog_->result(), QDialog::Accepted) << ::testing::PrintToString(messages_);
    EXPECT_TRUE(messages_.empty());
    const settings::ConversionSettings& r = dialog_->Result();
    EXPECT_EQ(c.field == TracksPicturesPage::kSoundLanguage ? r.audioLanguage : r.subtitleLanguage, c.stored);
}

// "xx" among good codes is left out and the rest are kept. Two-letter codes and words are not
// three-letter codes, so nothing is kept. Empty items vanish without a message, and capitals are
// lowered, with the codes ger and fre accepted.
INSTANTIATE_TEST_SUITE_P(
    Codes, LanguageTyping,
    ::testing::Values(LanguageTypingCase{"UnknownCodeAmongGoodOnes",
                                         TracksPicturesPage::kSoundLanguage,
                                         "jpn, xx, eng",
                                         "Kept: jpn, eng; not language codes: xx",
                                         "Sound language: not ISO 639-2 language codes, left out: xx",
                                         "jpn,eng",
                                         {"jpn", "eng"}},
                      LanguageTypingCase{"TwoLetterCodesAreNotKept",
                                         TracksPicturesPage::kSubtitleLanguage,
                                         "en,fr",
                                         "No preference; not language codes: en, fr",
                                         "Subtitle language: not ISO 639-2 language codes, left out: en, fr",
                                         "",
                                         {}},
                      LanguageTypingCase{"WordsAreNotCodes",
                                         TracksPicturesPage::kSubtitleLanguage,
                                         "English",
                                         "No preference; not language codes: English",
                                         "Subtitle language: not ISO 639-2 language codes, left out: English",
                                         "",
                                         {}},
                      LanguageTypingCase{"EmptyItemsAreNoItems",
                                         TracksPicturesPage::kSoundLanguage,
                                         ",eng,,",
                                         "Kept: eng",
                                         nullptr,
                                         "",
                                         {"eng"}},
                      LanguageTypingCase{"CapitalsAndBibliographicCodes",
                                         TracksPicturesPage::kSoundLanguage,
                                         "GER,Fre",
                                         "Kept: ger, fre",
                                         nullptr,
                                         "",
                                         {"ger", "fre"}}),
    [](const ::testing::TestParamInfo<LanguageTypingCase>& p) { return std::string(p.param.name); });

// The first page's controls where the dialog's table puts them, in dialog
// units, on both pages' turns; the second page within the dialog's area
// above the buttons.
TEST_F(SettingsDialogTest, TheFirstPageKeepsItsPlacesAndTheSecondFitsBesideIt) {
    // The same table holds for both profiles; each Open replaces the previous dialog.
    for (const settings::DeviceProfile* profile : {&settings::IpodProfile(), &settings::PspProfile()}) {
        Open(*profile);
        // DialogUnits turns dialog units into pixels from the dialog's font, so the expected
        // places scale with the font; the dialog is 355 by 220 units.
        const app::DialogUnits du(dialog_->font());
        EXPECT_EQ(dialog_->size(), QSize(du.X(355), du.Y(220)));
        struct Place {
            int id, x, y, w;
        };
        // x, y and width in dialog units for each combo box of the first page; heights are not
        // compared.
        const Place combos[] = {
            {SettingsDialog::kFormat, 17, 30, 67},        {SettingsDialog::kResolution, 103, 30, 79},
            {SettingsDialog::kFramerate, 202, 30, 70},    {SettingsDialog::kPasses, 287, 30, 52},
            {SettingsDialog::kBitrate, 17, 60, 67},       {SettingsDialog::kDisplayAspect, 103, 60, 79},
            {SettingsDialog::kSourceAspect, 202, 60, 70}, {SettingsDialog::kQuality, 287, 60, 52},
            {SettingsDialog::kAudioBitrate, 17, 133, 67}, {SettingsDialog::kChannels, 103, 133, 79},
            {SettingsDialog::kSampleRate, 202, 133, 70}};
        // Rect takes x, y, width and height in dialog units; OK and Cancel sit at y 199, below the
        // area checked later.
        const QRect flip = du.Rect(17, 82, 27, 10), shutdown = du.Rect(17, 177, 186, 10);
        const QRect ok = du.Rect(221, 199, 50, 14), cancel = du.Rect(298, 199, 50, 14);
        QPushButton *okButton = nullptr, *cancelButton = nullptr;
        for (QPushButton* b : dialog_->findChildren<QPushButton*>()) {
            if (b->text() == "OK") okButton = b;
            if (b->text() == "Cancel") cancelButton = b;
        }
        ASSERT_TRUE(okButton && cancelButton);

        // Page 0, then 1, then 0 again, so turning to the second page and back must move nothing.
        for (int page : {0, 1, 0}) {
            dialog_->ShowPage(page);
            SCOPED_TRACE(std::string(profile->programName) + " page " + std::to_string(page));
            for (const Place& p : combos) {
                const QRect g = Box(p.id)->geometry();
                EXPECT_EQ(QPoint(g.x(), g.y()), QPoint(du.X(p.x), du.Y(p.y))) << p.id;
                EXPECT_EQ(g.width(), du.X(p.w)) << p.id;
                // The first page's boxes keep their places while hidden on page 1, and they show
                // only on page 0.
                EXPECT_EQ(Box(p.id)->isVisible(), page == 0) << p.id;
            }
            EXPECT_EQ(dialog_->Check(SettingsDialog::kFlip)->geometry(), flip);
            EXPECT_EQ(dialog_->Check(SettingsDialog::kShutdown)->geometry(), shutdown);
            EXPECT_EQ(dialog_->Check(SettingsDialog::kShutdown)->isVisible(), page == 0);
            EXPECT_EQ(okButton->geometry(), ok);
            EXPECT_EQ(cancelButton->geometry(), cancel);
            EXPECT_TRUE(okButton->isVisible() && cancelButton->isVisible());
            EXPECT_EQ(dialog_->SecondPage()->isVisible(), page == 1);
            // The page button stays visible on the buttons' row, with its top level with OK's and
            // its right edge at or left of OK's left edge.
            const QRect turn = dialog_->PageButton()->geometry();
            EXPECT_TRUE(dialog_->PageButton()->isVisible());
            EXPECT_FALSE(turn.intersects(ok));
            EXPECT_LE(turn.right(), ok.left());
            EXPECT_EQ(turn.top(), ok.top());
        }
        // Every control of the second page lies inside the dialog, above the
        // buttons' row, and no two of them (the group frames aside) overlap.
        const QRect area(0, 0, du.X(355), du.Y(197));
        std::vector<QWidget*> controls;
        // Only direct children of the second page are checked; widgets placed inside a group box
        // are not in this list.
        for (QWidget* w : dialog_->SecondPage()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(area.contains(w->geometry())) << w->metaObject()->className();
            // Group boxes are kept out of the overlap check because each frames other controls.
            if (!qobject_cast<QGroupBox*>(w)) controls.push_back(w);
        }
        // Names a widget in failure output by its class, plus its text when it is a label.
        auto name = [](const QWidget* w) {
            const auto* label = qobject_cast<const QLabel*>(w);
            return std::string(w->metaObject()->className()) + " " +
                   (label ? label->text().toStdString() : std::string());
        };
        // Every pair is compared once, so any two overlapping controls are reported by name.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << name(controls[i]) << " / " << name(controls[j]);
        // The area ends at 197 units, above the buttons' row at 199, so the page cannot reach OK
        // or Cancel.
        EXPECT_TRUE(area.contains(dialog_->SecondPage()->geometry()));
    }
}

// "Files at once" names what Automatic picks on this computer, for its
// processors and its memory, and each entry says in its tooltip what it
// means; the box shows its whole entry.
TEST(FilesAtOnce, AutomaticNamesItsCountAndEveryEntrySaysWhatItMeans) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    // Processors, available memory (nullopt when unknown), the expected first entry and the
    // expected number of entries.
    struct Case {
        int32_t processors;
        std::optional<uint64_t> available;
        const char* automatic;
        int entries;
    };
    // Entries are Automatic followed by 1 up to the processor count, so 4 processors give 5.
    // Automatic names half the processors, rounded down but at least 1, when memory is unknown or
    // ample.
    const Case cases[] = {
        {1, 8192 * kMiB, "Automatic (1 here)", 2},
        {2, 8192 * kMiB, "Automatic (1 here)", 3},
        {4, 8192 * kMiB, "Automatic (2 here)", 5},
        {8, std::nullopt, "Automatic (4 here)", 9},
        {8, 400 * kMiB, "Automatic (1 here)", 9},  // the memory holds one file's peak only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.automatic + std::string(" for ") + std::to_string(c.processors));
        QComboBox box;
        // The last argument is the stored count; the test at the end of this function shows its
        // effect.
        app::FillJobs(box, c.processors, c.available, 0);
        ASSERT_EQ(box.count(), c.entries);
        EXPECT_EQ(box.itemText(0).toStdString(), c.automatic);
        EXPECT_EQ(box.itemText(1).toStdString(), "1");
        const QString automaticTip = box.itemData(0, Qt::ToolTipRole).toString();
        EXPECT_TRUE(automaticTip.contains(QStringLiteral("%1 processors").arg(c.processors)))
            << automaticTip.toStdString();
        // A set keeps distinct texts only, so a size equal to the entry count means no two entries
        // share a tooltip, and none is empty.
        std::set<QString> tips;
        for (int i = 0; i < box.count(); ++i) tips.insert(box.itemData(i, Qt::ToolTipRole).toString());
        EXPECT_EQ(tips.size(), static_cast<size_t>(box.count()));  // each its own
        EXPECT_FALSE(tips.count(QString()));
        // The box's own tooltip carries Automatic's explanation, so it is readable without opening
        // the list.
        EXPECT_TRUE(box.toolTip().contains(automaticTip)) << box.toolTip().toStdString();
    }
    // A count stored above the processors stays choosable.
    QComboBox box;
    // Two processors give Automatic, 1 and 2; a stored 3 adds a fourth entry and makes it current.
    app::FillJobs(box, 2, std::nullopt, 3);
    EXPECT_EQ(box.count(), 4);
    EXPECT_EQ(box.currentIndex(), 3);
}

TEST_F(SettingsDialogTest, FilesAtOnceShowsWhatAutomaticPicksHereInFull) {
    // The last argument is the processor count, the same 16 that AutomaticJobs is given on the
    // next lines.
    SettingsDialog dialog(settings::IpodProfile(), settings::DefaultSettings(settings::IpodProfile()), nullptr,
                          nullptr, 16);
    dialog.show();
    QComboBox* box = dialog.Combo(SettingsDialog::kJobs);
    // The expected count is worked out as the dialog does, from this computer's available memory,
    // so the test holds on any machine.
    const int32_t automatic = app::AutomaticJobs(16, engine::AvailableMemoryBytes());
    ASSERT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("Automatic (%1 here)").arg(automatic));
    EXPECT_FALSE(box->toolTip().isEmpty());
    // The widest entry it may show fits its field.
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(QStringLiteral("Automatic (16 here)")), field.width());
}

// "9" is below MPEG4's 50, and the refusal turns back from page 1 to page 0, where the bitrate box
// is in sight, much as a refused language code turns to page 1.
TEST_F(SettingsDialogTest, ARefusedBitrateTurnsBackToTheFirstPage) {
    Open(settings::IpodProfile());
    Type(SettingsDialog::kBitrate, "9");
    dialog_->ShowPage(1);
    EXPECT_FALSE(Ok());
    EXPECT_EQ(messages_, std::vector<std::string>{"Bitrate must be between 50 and 2500"});
    EXPECT_EQ(dialog_->Page(), 0);
    EXPECT_TRUE(Box(SettingsDialog::kBitrate)->isVisible());
}

}  // namespace
}  // namespace app_test
