// The settings dialog's second page: which sound track and subtitles every
// file uses (preferred languages, subtitles drawn into the picture), and
// what is done to interlaced pictures and black borders, and how loud the
// sound comes out.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>

#include "settings/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace app {

class DialogUnits;

// A typed list of language codes as the settings keep it: the ISO 639-2
// codes in their order, without repeats, and the items that are no such
// code. Empty items (",,", a comma at the end) are no items.
struct TypedLanguages {
    std::vector<std::string> kept;
    QStringList dropped;
};
TypedLanguages ReadLanguages(const QString& text);

class TracksPicturesPage : public QWidget {
    Q_OBJECT
public:
    // Control numbers.
    static constexpr int kSoundLanguage = 1050, kSubtitles = 1051, kSubtitleLanguage = 1052,
                         kDeinterlace = 1053, kCrop = 1054, kVolume = 1055;

    // Lays the page out in the dialog's units over the dialog's area above
    // its buttons.
    TracksPicturesPage(const DialogUnits& du, QWidget* parent);

    void Load(const settings::ConversionSettings& s);
    // Stores the page's choices into `s`. A language list with items that
    // are no language codes is not stored: its field then shows what it
    // keeps, and the text returned says what was left out.
    std::optional<QString> Store(settings::ConversionSettings& s);

    QComboBox* Combo(int id) const;
    QLineEdit* Edit(int id) const;
    // The line beside a language field that says which codes it keeps.
    QLabel* Note(int id) const;

private:
    void ShowKept(int id);

    std::map<int, QComboBox*> combos_;
    std::map<int, QLineEdit*> edits_;
    std::map<int, QLabel*> notes_;
};

}  // namespace app
