// The settings dialog: lists by format, typed bitrates, typed resolutions,
// and what OK stores.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/settings_dialog.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using app::SettingsDialog;

namespace app_test {
namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    SettingsDialog& Open(const settings::DeviceProfile& profile,
                         std::optional<settings::ConversionSettings> s = std::nullopt) {
        profile_ = &profile;
        dialog_ = std::make_unique<SettingsDialog>(
            profile, s ? *s : settings::DefaultSettings(profile),
            [this](QWidget*, const QString& text) { messages_.push_back(text.toStdString()); });
        dialog_->show();
        return *dialog_;
    }
    QComboBox* Box(int id) { return dialog_->Combo(id); }
    void Type(int id, const QString& text) {
        QLineEdit* edit = Box(id)->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    static std::vector<std::string> Items(QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }
    // OK; true when the dialog ended with it.
    bool Ok() {
        dialog_->accept();
        return dialog_->result() == QDialog::Accepted;
    }

    const settings::DeviceProfile* profile_ = nullptr;
    std::unique_ptr<SettingsDialog> dialog_;
    std::vector<std::string> messages_;
};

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

TEST_F(SettingsDialogTest, FormatChangeRefillsTheListsWithTheirPresets) {
    Open(settings::IpodProfile());
    Type(SettingsDialog::kBitrate, "999 kbps");
    Type(SettingsDialog::kResolution, "100x100");
    Box(SettingsDialog::kQuality)->setCurrentIndex(1);

    Box(SettingsDialog::kFormat)->setCurrentIndex(0);  // H264
    EXPECT_EQ(Items(Box(SettingsDialog::kBitrate)),
              (std::vector<std::string>{"256 kbps", "384 kbps", "512 kbps", "576 kbps", "640 kbps",
                                        "768 kbps"}));
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "512 kbps");
    EXPECT_EQ(Box(SettingsDialog::kResolution)->count(), 5);
    EXPECT_EQ(Box(SettingsDialog::kResolution)->currentText(), "320x240");
    EXPECT_EQ(Box(SettingsDialog::kQuality)->currentText(), "Very High");
    EXPECT_FALSE(Box(SettingsDialog::kQuality)->isEnabled());

    Box(SettingsDialog::kFormat)->setCurrentIndex(2);  // H264-LC
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->count(), 9);
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->itemText(8), "1500 kbps");
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "768 kbps");
    EXPECT_EQ(Box(SettingsDialog::kResolution)->count(), 13);
    EXPECT_FALSE(Box(SettingsDialog::kQuality)->isEnabled());

    Box(SettingsDialog::kFormat)->setCurrentIndex(1);  // MPEG4
    EXPECT_TRUE(Box(SettingsDialog::kQuality)->isEnabled());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().format, 1);
    EXPECT_EQ(dialog_->Result().bitrate, 5);  // the preselected entry's position
    EXPECT_EQ(dialog_->Result().width, 320);
}

struct RefusalCase {
    const char* name;
    bool psp;
    int format;
    const char* typed;
    const char* message;
};

class TypedBitrateRefusal : public SettingsDialogTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TypedBitrateRefusal, ShowsTheMessageAndStaysOpen) {
    const RefusalCase& c = GetParam();
    Open(c.psp ? settings::PspProfile() : settings::IpodProfile());
    Box(SettingsDialog::kFormat)->setCurrentIndex(c.format);
    Type(SettingsDialog::kBitrate, c.typed);
    EXPECT_FALSE(Ok());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TypedBitrateRefusal,
    ::testing::Values(
        RefusalCase{"H264Above768", false, 0, "800", "Bitrate must between 50 and 768"},
        RefusalCase{"H264Below50", false, 0, "49", "Bitrate must between 50 and 768"},
        RefusalCase{"NoDigits", false, 0, "fast", "Bitrate must between 50 and 768"},
        RefusalCase{"Mpeg4Above2500", false, 1, "2501 kbps", "Bitrate must between 50 and 2500"},
        RefusalCase{"H264LcAbove1500", false, 2, "1501", "Bitrate must between 50 and 1500"},
        RefusalCase{"PspBelow50", true, 0, "20 kbps", "Bitrate must greater than 50"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

TEST_F(SettingsDialogTest, TypedBitrateIsStoredAsItsNumber) {
    Open(settings::IpodProfile());
    Type(SettingsDialog::kBitrate, "1000 kbps");
    ASSERT_TRUE(Ok());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(dialog_->Result().bitrate, 1000);
}

TEST_F(SettingsDialogTest, AStoredTypedBitrateShowsAsTextAndSurvivesOk) {
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.bitrate = 1000;
    Open(settings::IpodProfile(), s);
    EXPECT_EQ(Box(SettingsDialog::kBitrate)->currentText(), "1000 kbps");
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().bitrate, 1000);
}

TEST_F(SettingsDialogTest, ChosenListEntryIsStoredAsItsPosition) {
    Open(settings::IpodProfile());
    QComboBox* box = Box(SettingsDialog::kBitrate);
    box->setCurrentIndex(8);
    emit box->activated(8);  // as a pick from the list does
    ASSERT_TRUE(Ok());
    EXPECT_EQ(dialog_->Result().bitrate, 8);
}

struct ResolutionCase {
    const char* name;
    bool psp;
    const char* typed;
    int width;
    int height;
};

class TypedResolution : public SettingsDialogTest,
                        public ::testing::WithParamInterface<ResolutionCase> {};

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

std::ostream& operator<<(std::ostream& out, const TypingCase& c) { return out << c.name; }

class TypingIntoEditableBoxes : public SettingsDialogTest,
                                public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingIntoEditableBoxes, TakesWhatIsTyped) {
    const TypingCase& c = GetParam();
    const settings::ConversionSettings defaults = settings::DefaultSettings(settings::IpodProfile());
    Open(settings::IpodProfile());  // MPEG4: 50 to 2500 kbps
    // Keys go where a user's keys go: to the focused box of the active dialog.
    QApplication::setActiveWindow(dialog_.get());
    QComboBox* box = Box(c.box);
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    ASSERT_TRUE(box->hasFocus());
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, c.typed);
    EXPECT_EQ(box->currentText().toStdString(), c.typed);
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
    EXPECT_EQ(dialog_->Result().bitrate, c.box == SettingsDialog::kBitrate ? c.bitrate : defaults.bitrate);
    EXPECT_EQ(dialog_->Result().width, c.box == SettingsDialog::kResolution ? c.width : defaults.width);
    EXPECT_EQ(dialog_->Result().height, c.box == SettingsDialog::kResolution ? c.height : defaults.height);
}

constexpr const char* kMpeg4Refusal = "Bitrate must between 50 and 2500";
constexpr const char* kSizeRefusal = "Resolution must be between 16x16 and 720x480";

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
        TypingCase{"ResolutionAbc", SettingsDialog::kResolution, "abc", false, kSizeRefusal, 0, 0, 0},
        TypingCase{"ResolutionWide", SettingsDialog::kResolution, "wide", true, kSizeRefusal, 0, 0, 0},
        TypingCase{"Resolution2x2", SettingsDialog::kResolution, "2x2", false, kSizeRefusal, 0, 0, 0},
        TypingCase{"Resolution99999x99999", SettingsDialog::kResolution, "99999x99999", false, kSizeRefusal,
                   0, 0, 0}),
    [](const ::testing::TestParamInfo<TypingCase>& p) { return std::string(p.param.name); });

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

}  // namespace
}  // namespace app_test
