// The "Settings" dialog: edits a copy of the conversion settings; OK hands
// the edited copy back (the caller stores and saves it).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class TracksPicturesPage;

// Two pages: the video, audio and other settings, and a second one for the
// tracks and pictures; a button beside OK turns between them.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows a refusal with an empty caption and an OK button.
    using MessageFn = std::function<void(QWidget* parent, const QString& text)>;

    // Control numbers.
    static constexpr int kFormat = 1023, kBitrate = 1024, kResolution = 1025, kFramerate = 1026,
                         kDisplayAspect = 1027, kSourceAspect = 1028, kPasses = 1029,
                         kAudioBitrate = 1030, kChannels = 1031, kSampleRate = 1032,
                         kShutdown = 1033, kJobs = 1034, kQuality = 1039, kFlip = 1040;

    // "Files at once" offers "Automatic" and 1 to `processors`.
    SettingsDialog(const settings::DeviceProfile& profile, const settings::ConversionSettings& s,
                   MessageFn message, QWidget* parent = nullptr, int32_t processors = 0);

    // The edited settings; complete once the dialog ended with OK.
    const settings::ConversionSettings& Result() const { return edited_; }

    // Also the second page's controls (TracksPicturesPage's numbers).
    QComboBox* Combo(int id) const;
    QCheckBox* Check(int id) const;
    QLineEdit* Edit(int id) const;

    // The page shown: 0 the first, 1 the tracks and pictures.
    int Page() const { return page_; }
    void ShowPage(int page);
    TracksPicturesPage* SecondPage() const { return second_; }
    QPushButton* PageButton() const { return pageButton_; }

    // OK: reads every control; a refused bitrate keeps the dialog open.
    void accept() override;

private:
    void Build();
    void FillFormatLists();
    void Load();
    void BuildSecondPage();

    const settings::DeviceProfile& profile_;
    settings::ConversionSettings edited_;
    MessageFn message_;
    std::map<int, QComboBox*> combos_;
    std::map<int, QCheckBox*> checks_;
    int bitrateChosen_ = -1;  // list entry chosen; -1 when the text was typed
    int32_t processors_;
    TracksPicturesPage* second_ = nullptr;
    QPushButton* pageButton_ = nullptr;
    std::vector<QWidget*> firstPage_;  // the first page's controls
    int page_ = 0;
};

// Reads a number as an unsigned decimal: leading digits only; 0 without.
long long LeadingNumber(const QString& text);

}  // namespace app
