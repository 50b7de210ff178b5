// "Tracks and Title": what one file of the list uses over the settings: its
// sound track, its subtitles (a stream of its own, a subtitle file, or
// none), and the title, show, season and episode it carries. The file's
// streams are read off the window's thread; a file that cannot be read
// offers only the settings' choice.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/row_summary.h"
#include "media/track_choice.h"
#include "source/track_list.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class TracksDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for a subtitle file, starting in `folder`; empty when none was
    // chosen.
    using ChooseFileFn = std::function<QString(QWidget* parent, const QString& folder)>;

    // The fields of what the file carries.
    enum class Fact { Title, Show, Season, Episode };

    // `preferences`: the settings' choice ("Automatic"). Without
    // `chooseFile`, "Other File..." opens the desktop's file dialog.
    TracksDialog(const QString& inputPath, const media::TrackPreferences& preferences,
                 const RowChoice& current, ChooseFileFn chooseFile = {}, QWidget* parent = nullptr);

    // What the row is to use; the edited choice once the dialog ended with
    // OK, the one it was opened with before.
    const RowChoice& Result() const { return result_; }

    // Whether the file's streams have been read (or found unreadable).
    bool Listed() const { return listing_.has_value(); }

    QTreeWidget* SoundList() const { return soundList_; }
    QTreeWidget* SubtitleList() const { return subtitleList_; }
    QPushButton* OtherFileButton() const { return otherFile_; }
    QLineEdit* Field(Fact fact) const;
    // What the dialog says of the file: being read, cannot be read, a
    // choice made before that the file no longer offers.
    QLabel* FileNote() const { return fileNote_; }
    // The file's facts as found, and as it will carry them.
    QLabel* FoundLine() const { return foundLine_; }
    QLabel* CarriedLine() const { return carriedLine_; }

    // Asks for a subtitle file (as "Other File..." does) and chooses it.
    void ChooseOtherFile();

    void accept() override;

signals:
    // The file's streams have been read and the lists filled.
    void listed();

private:
    void Build();
    void ShowListing(FileListing listing);
    void FillSound();
    void FillSubtitles();
    void ShowAutomaticSubtitles();
    QTreeWidgetItem* AddSubtitleFile(const std::string& path, const std::string& language, bool forced);
    engine::FactEdits EditedFacts() const;
    void ShowFacts();
    media::TrackChoice ChosenTracks() const;

    const QString inputPath_;
    const media::TrackPreferences preferences_;
    const RowChoice current_;
    ChooseFileFn chooseFile_;
    RowChoice result_;
    std::optional<FileListing> listing_;

    QTreeWidget* soundList_ = nullptr;
    QTreeWidget* subtitleList_ = nullptr;
    QPushButton* otherFile_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* show_ = nullptr;
    QLineEdit* season_ = nullptr;
    QLineEdit* episode_ = nullptr;
    QLabel* fileNote_ = nullptr;
    QLabel* foundLine_ = nullptr;
    QLabel* carriedLine_ = nullptr;
};

}  // namespace app
