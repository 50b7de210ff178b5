/*
 * Builds a fixed-size, two-page dialog over a copy of the conversion settings, `edited_`. Build
 * creates the first page's boxes and registers them by control number in `combos_` and `checks_`.
 * BuildSecondPage then gathers those as the first page and adds the TracksPicturesPage and the
 * page button, so it must run after Build. Load fills the lists from the device profile and the
 * copy. A change of format refills the bitrate, resolution and quality lists. accept writes back
 * into `edited_` only when the second page, the bitrate and the size all pass; otherwise it shows
 * the refusal on the page concerned and stays open.
 */
#include "app/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialog_units.h"
#include "app/files_at_once.h"
#include "app/tracks_pictures_page.h"
#include "batch/batch_jobs.h"

namespace app {

using settings::FormatOf;

// Reading stops at the first non-digit, so "800 kbps" gives 800 and " 800" gives 0. Once `n`
// reaches 10^12, later digits are skipped, which keeps the value far from overflow:
// "1234567890123456" reaches 123456789012 after twelve digits, takes one more to 1234567890123 and
// stops growing there.
long long LeadingNumber(const QString& text) {
    long long n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        if (n < 1000000000000LL) n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// A `processors` of 0 or less falls back to engine::ProcessorCount(). The order matters: the
// second page's Load and this Load both read `edited_`, and the first page must exist before
// BuildSecondPage collects it.
SettingsDialog::SettingsDialog(const settings::DeviceProfile& profile,
                               const settings::ConversionSettings& s, MessageFn message,
                               QWidget* parent, int32_t processors)
    : QDialog(parent),
      profile_(profile),
      edited_(s),
      message_(std::move(message)),
      processors_(processors > 0 ? processors : engine::ProcessorCount()) {
    setWindowTitle(QStringLiteral("Settings"));
    setFont(DialogFont(QStringLiteral("Microsoft Sans Serif"), 8));
    Build();
    BuildSecondPage();
    Load();
}

// Looks in the first page's controls first, then asks the second page for its numbers; returns
// nullptr only before the second page exists.
QComboBox* SettingsDialog::Combo(int id) const {
    auto it = combos_.find(id);
    if (it != combos_.end()) return it->second;
    return second_ ? second_->Combo(id) : nullptr;
}

QCheckBox* SettingsDialog::Check(int id) const {
    auto it = checks_.find(id);
    return it == checks_.end() ? nullptr : it->second;
}

// Every number belongs to the second page, so this needs BuildSecondPage to have run.
QLineEdit* SettingsDialog::Edit(int id) const { return second_->Edit(id); }

void SettingsDialog::BuildSecondPage() {
    // The first page is every control built so far but the buttons; it keeps
    // the places it was given.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QPushButton*>(w) && !w->isHidden()) firstPage_.push_back(w);

    const DialogUnits du(font());
    // The page spans the full width and 197 dialog units of height, covering the first page's area
    // above the buttons' row at 199.
    second_ = new TracksPicturesPage(du, this);
    second_->setGeometry(0, 0, width(), du.Y(197));
    second_->Load(edited_);
    pageButton_ = new QPushButton(this);
    pageButton_->setGeometry(du.Rect(7, 199, 100, 14));
    // Without auto-default, Enter still goes to OK and does not turn the page.
    pageButton_->setAutoDefault(false);
    connect(pageButton_, &QPushButton::clicked, this, [this] { ShowPage(page_ == 0 ? 1 : 0); });
    ShowPage(0);
}

void SettingsDialog::ShowPage(int page) {
    // Any value other than 1 shows the first page.
    page_ = page == 1 ? 1 : 0;
    for (QWidget* w : firstPage_) w->setVisible(page_ == 0);
    second_->setVisible(page_ == 1);
    pageButton_->setText(page_ == 0 ? QStringLiteral("Tracks and Pictures >>")
                                    : QStringLiteral("<< Video and Audio"));
    // Focus goes to the first control of the page shown: the sound-language edit or the format
    // list.
    if (page_ == 1)
        second_->Edit(TracksPicturesPage::kSoundLanguage)->setFocus();
    else
        Combo(kFormat)->setFocus();
}

void SettingsDialog::Build() {
    const DialogUnits du(font());
    // All positions below are in dialog units, so the layout scales with the dialog's font.
    setFixedSize(du.X(355), du.Y(220));

    auto group = [&](const char* title, int x, int y, int w, int h) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        g->setGeometry(du.Rect(x, y, w, h));
    };
    group("Video Settings", 7, 7, 341, 96);
    group("Audio Settings", 7, 107, 341, 49);
    group("Other Settings", 7, 163, 341, 31);

    struct ComboSpec {
        int id;
        const char* label;
        int x, y, w;
        bool editable;
    };
    const ComboSpec specs[] = {
        {kFormat, "Format:", 17, 30, 67, false},
        {kResolution, "Resolution:", 103, 30, 79, true},
        {kFramerate, "Framerate:", 202, 30, 70, false},
        {kPasses, "Passes:", 287, 30, 52, false},
        {kBitrate, "Bitrate:", 17, 60, 67, true},
        {kDisplayAspect, "Display Aspect Ratio:", 103, 60, 79, false},
        {kSourceAspect, "Source Aspect Ratio:", 202, 60, 70, false},
        {kQuality, "Quality:", 287, 60, 52, false},
        {kAudioBitrate, "Bitrate:", 17, 133, 67, false},
        {kChannels, "Channels:", 103, 133, 79, false},
        {kSampleRate, "Sample rate:", 202, 133, 70, false},
    };
    // Each label sits 11 units above its box and is 14 units wider than it; a box is at least 12
    // units high, or taller if the style's size hint needs it.
    for (const ComboSpec& c : specs) {
        auto* label = new QLabel(QString::fromLatin1(c.label), this);
        label->setGeometry(du.Rect(c.x, c.y - 11, c.w + 14, 9));
        auto* box = new QComboBox(this);
        box->setEditable(c.editable);
        if (c.editable) {
            box->setInsertPolicy(QComboBox::NoInsert);
            // What is typed is taken as typed: no list entry completes it.
            box->setCompleter(nullptr);
        }
        const int height = std::max(du.Y(12), box->sizeHint().height());
        box->setGeometry(du.X(c.x), du.Y(c.y), du.X(c.w), height);
        combos_[c.id] = box;
    }
    // Caps what can be typed as a resolution at 31 characters.
    Combo(kResolution)->lineEdit()->setMaxLength(31);

    // How many files convert at once, in the passes' column below them.
    // Its entry "Automatic (2 here)" is wider than the passes' column: the
    // box reaches to the left of it.
    auto* jobsLabel = new QLabel(QStringLiteral("Files at once:"), this);
    jobsLabel->setGeometry(du.Rect(174, 83, 82, 9));
    jobsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* jobs = new QComboBox(this);
    jobs->setGeometry(du.X(259), du.Y(81), du.X(80), std::max(du.Y(12), jobs->sizeHint().height()));
    combos_[kJobs] = jobs;
    jobsLabel->setBuddy(jobs);

    auto* flip = new QCheckBox(QStringLiteral("Flip"), this);
    flip->setGeometry(du.Rect(17, 82, 27, 10));
    checks_[kFlip] = flip;
    auto* shutdown =
        new QCheckBox(QStringLiteral("Shut down the computer when the conversion ends"), this);
    shutdown->setGeometry(du.Rect(17, 177, 186, 10));
    checks_[kShutdown] = shutdown;

    // OK and Cancel are QPushButtons, so BuildSecondPage leaves them off the first page and they
    // stay on both pages.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(221, 199, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(298, 199, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);

    // `bitrateChosen_` records whether the bitrate came from the list or was typed. `activated`
    // gives the entry picked, and `textEdited` (fired by typing, not by setEditText) marks it
    // typed with -1. This is why Load and FillFormatLists set it themselves.
    QComboBox* bitrate = Combo(kBitrate);
    connect(bitrate, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { bitrateChosen_ = index; });
    connect(bitrate->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { bitrateChosen_ = -1; });
}

void SettingsDialog::FillFormatLists() {
    // Each call discards what was chosen in the bitrate, resolution and quality lists and returns
    // them to the format's or profile's preselected entries; quality always returns to entry 5.
    const settings::FormatEntry& f = FormatOf(profile_, edited_.format);
    QComboBox* bitrate = Combo(kBitrate);
    QComboBox* resolution = Combo(kResolution);
    QComboBox* quality = Combo(kQuality);
    bitrate->clear();
    resolution->clear();
    quality->clear();
    for (int32_t i = 0; i < f.bitrateCount; ++i)
        bitrate->addItem(QString::fromStdString(settings::VideoBitrateText(i)));
    for (const char* r : f.resolutions) resolution->addItem(QString::fromLatin1(r));
    bitrate->setCurrentIndex(f.bitratePreselected);
    bitrateChosen_ = f.bitratePreselected;
    resolution->setCurrentIndex(profile_.resolutionPreselected);
    for (const char* q : settings::kQualityTexts) quality->addItem(QString::fromLatin1(q));
    quality->setCurrentIndex(5);
    quality->setEnabled(f.qualityUsable);
    // On the PSP profile the sample rate list holds a single entry, picked by format index modulo
    // the number of texts: format 3 with two texts gives entry 1.
    if (profile_.kind == settings::DeviceKind::Psp) {
        QComboBox* rate = Combo(kSampleRate);
        rate->clear();
        rate->addItem(QString::fromLatin1(
            profile_.sampleRateTexts[static_cast<size_t>(edited_.format) %
                                     profile_.sampleRateTexts.size()]));
        rate->setCurrentIndex(0);
    }
}

void SettingsDialog::Load() {
    const settings::ConversionSettings s = edited_;
    QComboBox* format = Combo(kFormat);
    for (const settings::FormatEntry& f : profile_.formats) format->addItem(QString::fromLatin1(f.name));
    format->setCurrentIndex(s.format);
    FillFormatLists();

    QComboBox* bitrate = Combo(kBitrate);
    // A stored bitrate at or above the threshold is a typed kbps value and is shown as text with
    // no list entry selected; a value below it is a list index. accept keeps the same split.
    if (s.bitrate >= settings::kBitrateThreshold) {
        bitrate->setCurrentIndex(-1);
        bitrate->setEditText(QStringLiteral("%1 kbps").arg(s.bitrate));
        bitrateChosen_ = -1;
    } else {
        bitrate->setCurrentIndex(s.bitrate);
        bitrateChosen_ = bitrate->currentIndex();
    }
    Combo(kQuality)->setCurrentIndex(s.quality);
    // Set after FillFormatLists, so the stored size replaces the profile's preselected resolution
    // in the edit field.
    Combo(kResolution)->setEditText(QString::fromStdString(settings::ResolutionText(s.width, s.height)));

    auto fill = [this](int id, const auto& texts, int32_t selected) {
        QComboBox* box = Combo(id);
        for (const char* t : texts) box->addItem(QString::fromLatin1(t));
        box->setCurrentIndex(selected);
    };
    fill(kPasses, settings::kPassTexts, s.multipass);
    fill(kFramerate, settings::kFrameRateTexts, s.framerate);
    fill(kDisplayAspect, settings::kDisplayAspectTexts, s.displayAspectRatio);
    fill(kSourceAspect, settings::kSourceAspectTexts, s.sourceAspectRatio);
    Check(kFlip)->setChecked(s.flip != 0);
    fill(kAudioBitrate, settings::kAudioBitrateTexts, s.audioBitrate);
    // Channels are stored counting from 1 and listed from 0: a stored 2 selects entry 1.
    fill(kChannels, settings::kChannelTexts, s.channels - 1);
    // The PSP's sample rate was already set by FillFormatLists from the format, so it is only
    // shown, not chosen.
    if (profile_.kind == settings::DeviceKind::Psp) {
        Combo(kSampleRate)->setEnabled(false);
    } else {
        fill(kSampleRate, profile_.sampleRateTexts, s.samplerate);
    }
    Check(kShutdown)->setChecked(s.shutdown != 0);
    FillJobs(*Combo(kJobs), processors_, engine::AvailableMemoryBytes(), s.jobs);

    // Connected after the format was set, so loading does not refill the lists a second time.
    // Index -1 (an emptied list) is ignored. The new format goes into `edited_` at once so that
    // FillFormatLists reads it.
    connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index < 0) return;
        edited_.format = index;
        FillFormatLists();
    });
}

void SettingsDialog::accept() {
    // Works on a copy: every refusal returns before `edited_` is replaced, so nothing read in a
    // refused attempt is kept.
    settings::ConversionSettings s = edited_;
    // The second page is checked first; its refusal turns to that page so the offending field is
    // in view.
    if (std::optional<QString> refusal = second_->Store(s)) {
        ShowPage(1);
        if (message_) message_(this, *refusal);
        return;
    }
    s.format = Combo(kFormat)->currentIndex();
    if (bitrateChosen_ >= 0) {
        s.bitrate = bitrateChosen_;
    } else {
        // Typed text is read only up to its first non-digit ("1500 kbps" gives 1500) and checked
        // against the chosen format before it is stored as the bitrate.
        const long long kbps = LeadingNumber(Combo(kBitrate)->currentText());
        if (auto refusal = settings::CheckTypedBitrate(profile_, s.format, kbps)) {
            ShowPage(0);
            if (message_) message_(this, QString::fromStdString(*refusal));
            return;
        }
        s.bitrate = static_cast<int32_t>(kbps);
    }
    s.framerate = Combo(kFramerate)->currentIndex();
    s.multipass = Combo(kPasses)->currentIndex();
    s.flip = Check(kFlip)->isChecked() ? 1 : 0;
    // A resolution that does not read, or that no player takes, is refused
    // as a typed bit rate is.
    const QString typedSize = Combo(kResolution)->currentText();
    const settings::Size size = settings::ResolutionFromText(profile_, typedSize.toStdString());
    std::optional<QString> sizeRefusal;
    // A width or height of zero or less means the text did not read as a size.
    if (size.width <= 0 || size.height <= 0)
        sizeRefusal = QStringLiteral("\"%1\" is not a size; type the width and height, for example 320x240")
                          .arg(typedSize.trimmed());
    else if (auto refusal = settings::CheckSize(size))
        sizeRefusal = QString::fromStdString(*refusal);
    if (sizeRefusal) {
        ShowPage(0);
        if (message_) message_(this, *sizeRefusal);
        return;
    }
    s.width = size.width;
    s.height = size.height;
    s.displayAspectRatio = Combo(kDisplayAspect)->currentIndex();
    s.sourceAspectRatio = Combo(kSourceAspect)->currentIndex();
    s.audioBitrate = Combo(kAudioBitrate)->currentIndex();
    s.channels = Combo(kChannels)->currentIndex() + 1;
    // On the PSP profile this is always entry 0, the single entry that matches the format.
    s.samplerate = Combo(kSampleRate)->currentIndex();
    s.shutdown = Check(kShutdown)->isChecked() ? 1 : 0;
    s.quality = Combo(kQuality)->currentIndex();
    // With no entry selected (index -1), `jobs` is stored as 0.
    s.jobs = std::max(Combo(kJobs)->currentIndex(), 0);
    edited_ = s;
    QDialog::accept();
}

}  // namespace app
