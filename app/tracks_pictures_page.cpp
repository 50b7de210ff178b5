/*
 * Lays out the settings page's language fields and choice boxes at positions in dialog units, and
 * keeps each control in a map under its control number. Every language field has a note beneath it
 * that ShowKept rewrites on each keystroke from ReadLanguages. Load fills the controls from the
 * settings. Store checks both language lists before writing anything, so a refusal leaves the
 * settings untouched and the fields rewritten to what they keep.
 */
#include "app/tracks_pictures_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "app/dialog_units.h"
#include "media/language_codes.h"
#include "settings/track_settings.h"

namespace app {

namespace {

// The subtitle modes in the order of settings::kSubtitleModeTexts.
constexpr const char* kSubtitleChoices[] = {"None", "Forced only", "Burn in"};
// Store casts the combo's index straight to SubtitleMode, so the texts must stay as many as, and
// in the order of, the settings' own texts.
static_assert(std::size(kSubtitleChoices) == settings::kSubtitleModeTexts.size());

// Which setting a language field edits, and what the page calls it.
struct LanguageField {
    int id;
    const char* name;
    // A pointer to member, so Load and Store handle both language lists in one loop.
    std::vector<std::string> settings::ConversionSettings::*languages;
};
constexpr LanguageField kLanguageFields[] = {
    {TracksPicturesPage::kSoundLanguage, "Sound language", &settings::ConversionSettings::audioLanguage},
    {TracksPicturesPage::kSubtitleLanguage, "Subtitle language",
     &settings::ConversionSettings::subtitleLanguage},
};

QString Joined(const std::vector<std::string>& codes) {
    QStringList list;
    for (const std::string& code : codes) list << QString::fromStdString(code);
    return list.join(QStringLiteral(", "));
}

}  // namespace

TypedLanguages ReadLanguages(const QString& text) {
    TypedLanguages out;
    // The loop only collects items that fail the ISO 639-2 check, trimmed and in typed order;
    // blank items between commas are skipped.
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QString code = item.trimmed();
        if (code.isEmpty()) continue;
        if (!media::Iso6392Code(code.toStdString())) out.dropped << code;
    }
    // The kept codes come from the settings' own parsing of the whole text, so the page keeps what
    // the settings would keep.
    out.kept = settings::LanguageList(text.toStdString());
    return out;
}

TracksPicturesPage::TracksPicturesPage(const DialogUnits& du, QWidget* parent) : QWidget(parent) {
    // Group boxes are only frames drawn at a position; the controls are children of the page, not
    // of the groups.
    auto group = [&](const char* title, int x, int y, int w, int h) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        g->setGeometry(du.Rect(x, y, w, h));
    };
    group("Tracks", 7, 7, 341, 96);
    group("Pictures and sound", 7, 107, 341, 49);

    auto label = [&](const char* text, int x, int y, int w, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        // A label sits 11 units above its control's top and is 9 units high; the buddy lets its
        // shortcut key focus the control.
        l->setGeometry(du.Rect(x, y - 11, w, 9));
        l->setBuddy(buddy);
    };
    auto combo = [&](int id, const char* text, int x, int y, int w) {
        auto* box = new QComboBox(this);
        // At least 12 units high, or the box's own size hint when that is taller.
        box->setGeometry(du.X(x), du.Y(y), du.X(w), std::max(du.Y(12), box->sizeHint().height()));
        label(text, x, y, w + 14, box);
        combos_[id] = box;
        return box;
    };
    auto languages = [&](int id, const char* text, int y) {
        auto* edit = new QLineEdit(this);
        edit->setGeometry(du.X(17), du.Y(y), du.X(150), std::max(du.Y(12), edit->sizeHint().height()));
        edit->setPlaceholderText(QStringLiteral("for example jpn,eng"));
        label(text, 17, y, 150, edit);
        auto* note = new QLabel(this);
        // The note sits 15 units below the field's top, under the field.
        note->setGeometry(du.Rect(17, y + 15, 180, 9));
        edits_[id] = edit;
        notes_[id] = note;
        connect(edit, &QLineEdit::textChanged, this, [this, id] { ShowKept(id); });
    };
    languages(kSoundLanguage, "Sound language:", 30);
    languages(kSubtitleLanguage, "Subtitle language:", 70);
    QComboBox* subtitles = combo(kSubtitles, "Subtitles:", 202, 30, 70);
    for (const char* text : kSubtitleChoices) subtitles->addItem(QString::fromLatin1(text));

    auto* hint = new QLabel(QStringLiteral("Languages are ISO 639-2 codes in the order you prefer them, "
                                           "separated by commas. Empty: no preference."),
                            this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setGeometry(du.Rect(202, 51, 137, 40));

    QComboBox* deinterlace = combo(kDeinterlace, "Deinterlace:", 17, 133, 67);
    for (const char* text : settings::kDeinterlaceTexts) deinterlace->addItem(QString::fromLatin1(text));
    QComboBox* crop = combo(kCrop, "Crop:", 103, 133, 79);
    for (const char* text : settings::kCropTexts) crop->addItem(QString::fromLatin1(text));
    QComboBox* volume = combo(kVolume, "Volume:", 196, 133, 67);
    for (const char* text : settings::kVolumeTexts) volume->addItem(QString::fromLatin1(text));
    volume->setToolTip(QStringLiteral("Same: as loud as the file. Even: every file equally loud "
                                      "(-16 LUFS), for listening on the move."));
}

QComboBox* TracksPicturesPage::Combo(int id) const {
    auto it = combos_.find(id);
    // An unknown control number gives null; this holds for Edit and Note too.
    return it == combos_.end() ? nullptr : it->second;
}

QLineEdit* TracksPicturesPage::Edit(int id) const {
    auto it = edits_.find(id);
    return it == edits_.end() ? nullptr : it->second;
}

QLabel* TracksPicturesPage::Note(int id) const {
    auto it = notes_.find(id);
    return it == notes_.end() ? nullptr : it->second;
}

void TracksPicturesPage::ShowKept(int id) {
    const TypedLanguages typed = ReadLanguages(Edit(id)->text());
    // Empty or all-invalid text reads "No preference"; invalid items are appended after a
    // semicolon.
    QString note = typed.kept.empty() ? QStringLiteral("No preference")
                                      : QStringLiteral("Kept: %1").arg(Joined(typed.kept));
    if (!typed.dropped.isEmpty())
        note += QStringLiteral("; not language codes: %1").arg(typed.dropped.join(QStringLiteral(", ")));
    Note(id)->setText(note);
}

void TracksPicturesPage::Load(const settings::ConversionSettings& s) {
    for (const LanguageField& field : kLanguageFields) {
        Edit(field.id)->setText(QString::fromStdString(settings::LanguageListText(s.*field.languages)));
        ShowKept(field.id);
    }
    // The combo's index is the enum's value, an order kept by the static_assert above.
    Combo(kSubtitles)->setCurrentIndex(static_cast<int>(s.subtitles));
    Combo(kDeinterlace)->setCurrentIndex(s.deinterlace);
    Combo(kCrop)->setCurrentIndex(s.crop);
    Combo(kVolume)->setCurrentIndex(s.volume);
}

std::optional<QString> TracksPicturesPage::Store(settings::ConversionSettings& s) {
    QStringList refusals;
    // First pass: every list with invalid items is rewritten to what it keeps, and that rewrite
    // fires ShowKept through textChanged.
    for (const LanguageField& field : kLanguageFields) {
        const TypedLanguages typed = ReadLanguages(Edit(field.id)->text());
        if (!typed.dropped.isEmpty()) {
            refusals << QStringLiteral("%1: not ISO 639-2 language codes, left out: %2")
                            .arg(QString::fromLatin1(field.name), typed.dropped.join(QStringLiteral(", ")));
            Edit(field.id)->setText(QString::fromStdString(settings::LanguageListText(typed.kept)));
        }
    }
    // Returning here stores nothing, so a second Store on the rewritten fields succeeds.
    if (!refusals.isEmpty()) return refusals.join(QLatin1Char('\n'));
    for (const LanguageField& field : kLanguageFields)
        s.*field.languages = ReadLanguages(Edit(field.id)->text()).kept;
    // An empty combo reports -1; the max turns that into the first choice.
    s.subtitles = static_cast<media::SubtitleMode>(std::max(Combo(kSubtitles)->currentIndex(), 0));
    s.deinterlace = std::max(Combo(kDeinterlace)->currentIndex(), 0);
    s.crop = std::max(Combo(kCrop)->currentIndex(), 0);
    s.volume = std::max(Combo(kVolume)->currentIndex(), 0);
    return std::nullopt;
}

}  // namespace app
