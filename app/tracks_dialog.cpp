/*
 * Builds the dialog in which one row's file gets its own sound track, subtitle source and title,
 * show, season and episode over the settings. The constructor lays out the widgets with both lists
 * disabled and holding only an "Automatic" entry, then lists the file's streams on a pool thread.
 * When that finishes, ShowListing fills both lists on the window thread, selects what the row
 * chose before, notes choices the file no longer offers and enables the lists. Each list entry
 * keeps its choice in item data, which ChosenTracks reads back, while ShowFacts reruns fact
 * finding on every field edit; accept copies both into the result.
 */
#include "app/tracks_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <filesystem>

#include "app/centred_dialog.h"
#include "convert/file_tags.h"
#include "convert/name_parse.h"
#include "source/stream_choice.h"

namespace app {

namespace {

using Subtitles = media::TrackChoice::Subtitles;

// Each list entry holds the choice it stands for: the sound track's number
// (0: automatic); the kind of subtitles, and their track number or file.
constexpr int kChoiceRole = Qt::UserRole;
// Subtitle stream entries hold their track number here and subtitle file entries their path; sound
// entries use only kChoiceRole, which holds the track number.
constexpr int kValueRole = Qt::UserRole + 1;

QString Text(const std::string& text) { return QString::fromStdString(text); }
// False gives an empty string, so the column stays blank instead of saying "no".
QString Yes(bool flag) { return flag ? QStringLiteral("yes") : QString(); }

// The number of the stream at container index `index`; 0 when none is.
int32_t NumberOf(const std::vector<source::StreamFacts>& streams, int32_t index) {
    const source::StreamFacts* s = StreamAt(streams, index);
    return s ? s->number : 0;
}

// Only the last path component, for the "Title or file" column and the automatic line:
// "/films/a.eng.srt" gives "a.eng.srt".
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Flat, single-selection lists whose columns size to their contents; the last column does not
// stretch over the rest.
QTreeWidget* NewList(const QStringList& columns, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

// An entry over the whole width of its list ("Automatic ...", "None").
QTreeWidgetItem* WholeLineItem(QTreeWidget* list, const QString& text, int choice) {
    // The spanned first column lets the text use the whole row; `choice` is 0 for sound, or a
    // Subtitles value cast to int.
    auto* item = new QTreeWidgetItem(list, QStringList{text});
    item->setFirstColumnSpanned(true);
    item->setData(0, kChoiceRole, choice);
    return item;
}

}  // namespace

// result_ starts as the opening choice, so Result() still returns that choice when the dialog is
// cancelled.
TracksDialog::TracksDialog(const QString& inputPath, const media::TrackPreferences& preferences,
                           const RowChoice& current, ChooseFileFn chooseFile, QWidget* parent)
    : QDialog(parent),
      inputPath_(inputPath),
      preferences_(preferences),
      current_(current),
      chooseFile_(std::move(chooseFile)),
      result_(current) {
    setWindowTitle(QStringLiteral("Tracks and Title"));
    Build();
    // Needs the line edits from Build; with listing_ still empty, the found facts come from the
    // file name alone.
    ShowFacts();

    // Opening a file and finding its streams may take a while (a large or
    // remote file): it is done on a thread of its own.
    auto* watcher = new QFutureWatcher<FileListing>(this);
    // The watcher is the dialog's child, so it and this connection go away with the dialog.
    connect(watcher, &QFutureWatcher<FileListing>::finished, this,
            [this, watcher] { ShowListing(watcher->result()); });
    // ListFile gets a std::string copy of the path; its result is handed back through the
    // watcher's finished signal.
    watcher->setFuture(QtConcurrent::run(ListFile, inputPath_.toStdString()));
}

void TracksDialog::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QFileInfo(inputPath_).fileName(), this);
    name->setToolTip(inputPath_);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    // Replaced or hidden by ShowListing once the file has been read.
    fileNote_ = new QLabel(QStringLiteral("Reading the file..."), this);
    fileNote_->setWordWrap(true);
    layout->addWidget(fileNote_);

    auto* sound = new QGroupBox(QStringLiteral("Sound track"), this);
    auto* soundLayout = new QVBoxLayout(sound);
    soundList_ = NewList({QStringLiteral("Track"), QStringLiteral("Language"), QStringLiteral("Codec"),
                          QStringLiteral("Channels"), QStringLiteral("Title"), QStringLiteral("Default")},
                         sound);
    soundLayout->addWidget(soundList_);
    layout->addWidget(sound);

    auto* subtitles = new QGroupBox(QStringLiteral("Subtitles drawn into the picture"), this);
    auto* subtitleLayout = new QVBoxLayout(subtitles);
    subtitleList_ =
        NewList({QStringLiteral("Track"), QStringLiteral("Language"), QStringLiteral("Codec"),
                 QStringLiteral("Title or file"), QStringLiteral("Default"), QStringLiteral("Forced")},
                subtitles);
    subtitleLayout->addWidget(subtitleList_);
    // Stays disabled until a readable listing arrives; with auto-default off, Enter goes to OK
    // instead of this button.
    otherFile_ = new QPushButton(QStringLiteral("Other File..."), subtitles);
    otherFile_->setAutoDefault(false);
    otherFile_->setEnabled(false);
    connect(otherFile_, &QPushButton::clicked, this, &TracksDialog::ChooseOtherFile);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(otherFile_);
    subtitleLayout->addLayout(buttonRow);
    layout->addWidget(subtitles);
    // Nothing can be chosen before the file is read: each list holds only its automatic entry, at
    // index 0, and is disabled.
    for (QTreeWidget* list : {soundList_, subtitleList_}) {
        WholeLineItem(list, QStringLiteral("Automatic (by the settings)"), 0);
        list->setEnabled(false);
    }
    // The sound in use decides which language forced subtitles follow, so a new sound track
    // changes what the automatic subtitle entry says.
    connect(soundList_, &QTreeWidget::currentItemChanged, this, [this] { ShowAutomaticSubtitles(); });

    auto* facts = new QGroupBox(QStringLiteral("What the file says it is"), this);
    auto* form = new QFormLayout(facts);
    // Each field starts with the row's earlier edit, or empty, and every change reruns ShowFacts
    // to refresh the placeholders and the carried line.
    auto field = [&](const QString& label, const std::optional<std::string>& edit) {
        auto* line = new QLineEdit(edit ? Text(*edit) : QString(), facts);
        form->addRow(label, line);
        connect(line, &QLineEdit::textChanged, this, &TracksDialog::ShowFacts);
        return line;
    };
    auto number = [](const std::optional<int32_t>& n) {
        return n ? std::optional<std::string>(std::to_string(*n)) : std::nullopt;
    };
    title_ = field(QStringLiteral("Title:"), current_.facts.title);
    show_ = field(QStringLiteral("Show:"), current_.facts.show);
    season_ = field(QStringLiteral("Season:"), number(current_.facts.season));
    // The validator bounds what can be typed; an empty field still passes and reads back as no
    // edit in EditedFacts.
    season_->setValidator(new QIntValidator(0, engine::kMostSeason, season_));
    episode_ = field(QStringLiteral("Episode:"), number(current_.facts.episode));
    episode_->setValidator(new QIntValidator(0, engine::kMostEpisode, episode_));
    auto* hint =
        new QLabel(QStringLiteral("An empty field keeps what was found. A show and an episode make the "
                                  "file a TV episode; episode 0 makes it a film."),
                   facts);
    hint->setWordWrap(true);
    form->addRow(hint);
    foundLine_ = new QLabel(facts);
    carriedLine_ = new QLabel(facts);
    for (QLabel* line : {foundLine_, carriedLine_}) {
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    form->addRow(QStringLiteral("Found:"), foundLine_);
    form->addRow(QStringLiteral("Will carry:"), carriedLine_);
    layout->addWidget(facts);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TracksDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TracksDialog::reject);
    layout->addWidget(buttons);
    // The lists take what room there is; the dialog opens short enough for
    // a small screen, and the lists grow with it.
    const QFontMetrics metrics(font());
    // At least 560 pixels or 100 average characters wide; as tall as the layout needs, but never
    // more than 44 lines.
    resize(std::max(560, metrics.averageCharWidth() * 100),
           std::min(sizeHint().height(), metrics.lineSpacing() * 44));
}

QLineEdit* TracksDialog::Field(Fact fact) const {
    switch (fact) {
        case Fact::Title: return title_;
        case Fact::Show: return show_;
        case Fact::Season: return season_;
        case Fact::Episode: return episode_;
    }
    // Reached only with a value outside the enum, since the switch covers all four facts.
    return nullptr;
}

void TracksDialog::ShowListing(FileListing listing) {
    // Stored first, because FillSound, FillSubtitles and ShowFacts all read listing_.
    listing_ = std::move(listing);
    QStringList notes;
    if (!listing_->tracks) {
        // An unreadable file with no failure text is reported as "not a media file".
        notes << QStringLiteral(
                     "This file cannot be read (%1): only the settings' choice of tracks is offered.")
                     .arg(Text(listing_->failure.empty() ? std::string("not a media file")
                                                         : listing_->failure));
    }
    FillSound();
    FillSubtitles();
    const source::TrackList* tracks = listing_->tracks ? &*listing_->tracks : nullptr;
    const int32_t sound = current_.tracks.soundTrack;
    // Track numbers are checked against the count of sound tracks: a track 3 chosen earlier in a
    // file with two sound tracks gets a note. 0 is automatic and never noted.
    if (tracks && sound > 0 && static_cast<size_t>(sound) > tracks->sound.size())
        notes << QStringLiteral("Sound track %1, chosen before, is not in this file.").arg(sound);
    const int32_t subtitle = current_.tracks.subtitleTrack;
    // For a stream choice, any number below 1 or above the subtitle track count is noted.
    if (tracks && current_.tracks.subtitles == Subtitles::Stream &&
        (subtitle < 1 || static_cast<size_t>(subtitle) > tracks->subtitles.size()))
        notes << QStringLiteral("Subtitle track %1, chosen before, is not in this file.").arg(subtitle);
    fileNote_->setText(notes.join(QLatin1Char(' ')));
    fileNote_->setVisible(!notes.isEmpty());
    // An unreadable file leaves both lists and the button disabled, with only their automatic
    // entries.
    for (QTreeWidget* list : {soundList_, subtitleList_}) list->setEnabled(tracks != nullptr);
    otherFile_->setEnabled(tracks != nullptr);
    // Runs again because the file's tags are now known.
    ShowFacts();
    // Emitted last, so a listener sees filled lists and the final note.
    emit listed();
}

void TracksDialog::FillSound() {
    soundList_->clear();
    const source::TrackList* tracks = listing_->tracks ? &*listing_->tracks : nullptr;
    // The automatic entry's text shows what the settings would take: ChosenSound is asked with 0,
    // the automatic choice.
    QString automatic = QStringLiteral("Automatic (by the settings)");
    if (tracks && tracks->sound.empty()) {
        automatic = QStringLiteral("Automatic (the file has no sound)");
    } else if (tracks) {
        if (const source::StreamFacts* s = ChosenSound(*tracks, preferences_, 0))
            automatic = QStringLiteral("Automatic (by the settings): track %1").arg(s->number);
    }
    // The automatic entry stays selected unless an entry's number equals the sound track chosen
    // before; a stale number also falls back to it.
    QTreeWidgetItem* chosen = WholeLineItem(soundList_, automatic, 0);
    if (!tracks) {
        soundList_->setCurrentItem(chosen);
        return;
    }
    for (const source::StreamFacts& s : tracks->sound) {
        auto* item =
            new QTreeWidgetItem(soundList_, {QString::number(s.number), Text(s.language), Text(s.codec),
                                             s.channels > 0 ? QString::number(s.channels) : QString(),
                                             Text(s.title), Yes(s.isDefault)});
        item->setData(0, kChoiceRole, s.number);
        if (s.number == current_.tracks.soundTrack) chosen = item;
    }
    // When the file cannot be read, the list keeps only the automatic entry, selected.
    soundList_->setCurrentItem(chosen);
}

QTreeWidgetItem* TracksDialog::AddSubtitleFile(const std::string& path, const std::string& language,
                                               bool forced) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension without its dot, lowercased below, fills the Codec column: "Movie.EN.SRT"
    // shows "srt".
    if (!extension.empty()) extension.erase(0, 1);
    auto* item =
        new QTreeWidgetItem(subtitleList_, {QStringLiteral("File"), Text(language), Text(extension).toLower(),
                                            Text(FileName(path)), QString(), Yes(forced)});
    item->setToolTip(3, Text(path));
    item->setData(0, kChoiceRole, static_cast<int>(Subtitles::File));
    item->setData(0, kValueRole, Text(path));
    return item;
}

// Entries in order: Automatic, then (readable files only) None, the file's subtitle streams, the
// subtitle files found beside it, and a file chosen earlier elsewhere. ShowAutomaticSubtitles
// relies on Automatic being entry 0.
void TracksDialog::FillSubtitles() {
    subtitleList_->clear();
    const source::TrackList* tracks = listing_->tracks ? &*listing_->tracks : nullptr;
    QTreeWidgetItem* chosen = WholeLineItem(subtitleList_, QStringLiteral("Automatic (by the settings)"),
                                            static_cast<int>(Subtitles::Automatic));
    if (!tracks) {
        subtitleList_->setCurrentItem(chosen);
        return;
    }
    const media::TrackChoice& now = current_.tracks;
    QTreeWidgetItem* none =
        WholeLineItem(subtitleList_, QStringLiteral("None"), static_cast<int>(Subtitles::None));
    if (now.subtitles == Subtitles::None) chosen = none;
    for (const source::StreamFacts& s : tracks->subtitles) {
        auto* item =
            new QTreeWidgetItem(subtitleList_, {QString::number(s.number), Text(s.language), Text(s.codec),
                                                Text(s.title), Yes(s.isDefault), Yes(s.forced)});
        item->setData(0, kChoiceRole, static_cast<int>(Subtitles::Stream));
        item->setData(0, kValueRole, s.number);
        if (now.subtitles == Subtitles::Stream && s.number == now.subtitleTrack) chosen = item;
    }
    bool fileListed = false;
    for (const source::SidecarFile& f : tracks->sidecars) {
        QTreeWidgetItem* item = AddSubtitleFile(f.path, f.language, f.forced);
        if (now.subtitles == Subtitles::File && f.path == now.subtitleFile) {
            chosen = item;
            fileListed = true;
        }
    }
    // A file chosen before from elsewhere.
    if (now.subtitles == Subtitles::File && !fileListed && !now.subtitleFile.empty())
        chosen = AddSubtitleFile(now.subtitleFile, {}, false);
    subtitleList_->setCurrentItem(chosen);
    // Reads the sound list's current entry, so FillSound must have run first, as ShowListing does.
    ShowAutomaticSubtitles();
}

void TracksDialog::ShowAutomaticSubtitles() {
    // Before the listing, or for an unreadable file, entry 0 keeps its plain "Automatic" text.
    if (!listing_ || !listing_->tracks || subtitleList_->topLevelItemCount() == 0) return;
    const source::TrackList& tracks = *listing_->tracks;
    // Forced subtitles go with the language of the sound in use.
    std::string soundLanguage;
    // The current sound entry's choice is 0 for automatic or a track number; ChosenSound resolves
    // it to a track whose language steers forced subtitles.
    const int32_t sound = soundList_->currentItem() ? soundList_->currentItem()->data(0, kChoiceRole).toInt() : 0;
    if (const source::StreamFacts* s = ChosenSound(tracks, preferences_, sound)) soundLanguage = s->language;

    const source::SubtitlePick pick = source::ChooseSubtitles(tracks, {preferences_, {}}, soundLanguage);
    QString text;
    // The settings' mode None wins whatever the pick says.
    if (preferences_.subtitles == media::SubtitleMode::None) {
        text = QStringLiteral("Automatic (by the settings): none");
    } else if (pick.kind == source::SubtitlePick::Kind::Stream) {
        text = QStringLiteral("Automatic (by the settings): track %1")
                   .arg(NumberOf(tracks.subtitles, pick.streamIndex));
        if (pick.forcedOnly) text += QStringLiteral(", its forced pictures only");
    } else if (pick.kind == source::SubtitlePick::Kind::File) {
        text = QStringLiteral("Automatic (by the settings): file %1").arg(Text(FileName(pick.file)));
    } else {
        text = QStringLiteral("Automatic (by the settings): none found");
    }
    // Only the text of entry 0 changes; its choice data stays Automatic.
    subtitleList_->topLevelItem(0)->setText(0, text);
}

void TracksDialog::ChooseOtherFile() {
    const QString folder = QFileInfo(inputPath_).absolutePath();
    QString path;
    if (chooseFile_) {
        // A chooser given at construction replaces the desktop dialog; either way it starts in the
        // input file's folder.
        path = chooseFile_(this, folder);
    } else {
        Centred<QFileDialog> dialog(
            this, QStringLiteral("Subtitle file"), folder,
            QStringLiteral("Subtitle files (*.srt *.ass *.ssa *.vtt);;All files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // Nothing happens when no file was picked, or when the file could not be read and the list is
    // disabled.
    if (path.isEmpty() || !listing_ || !listing_->tracks) return;
    // A path already listed as a file entry, compared as exact text, is selected instead of being
    // added a second time.
    for (int i = 0; i < subtitleList_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = subtitleList_->topLevelItem(i);
        if (item->data(0, kChoiceRole).toInt() == static_cast<int>(Subtitles::File) &&
            item->data(0, kValueRole).toString() == path) {
            subtitleList_->setCurrentItem(item);
            return;
        }
    }
    subtitleList_->setCurrentItem(AddSubtitleFile(path.toStdString(), {}, false));
}

media::TrackChoice TracksDialog::ChosenTracks() const {
    // Three cases: not read yet keeps the earlier choice; unreadable gives a default-built choice,
    // dropping the earlier one; otherwise the current entries' data decide.
    if (!listing_) return current_.tracks;  // nothing shown yet, nothing changed
    media::TrackChoice choice;
    if (!listing_->tracks) return choice;
    if (const QTreeWidgetItem* sound = soundList_->currentItem())
        choice.soundTrack = sound->data(0, kChoiceRole).toInt();
    if (const QTreeWidgetItem* subtitle = subtitleList_->currentItem()) {
        // Stream entries also give their track number and file entries their path; Automatic and
        // None leave both at their defaults.
        choice.subtitles = static_cast<Subtitles>(subtitle->data(0, kChoiceRole).toInt());
        if (choice.subtitles == Subtitles::Stream)
            choice.subtitleTrack = subtitle->data(0, kValueRole).toInt();
        if (choice.subtitles == Subtitles::File)
            choice.subtitleFile = subtitle->data(0, kValueRole).toString().toStdString();
    }
    return choice;
}

engine::FactEdits TracksDialog::EditedFacts() const {
    // Starting from the row's facts keeps their other fields, such as noTags; only the four typed
    // fields are overwritten.
    engine::FactEdits edits = current_.facts;
    auto text = [](const QLineEdit* line) {
        const QString t = line->text().trimmed();
        // Blank or whitespace-only text becomes no edit, so what was found is kept.
        return t.isEmpty() ? std::nullopt : std::optional<std::string>(t.toStdString());
    };
    auto number = [](const QLineEdit* line) {
        bool ok = false;
        const int n = line->text().trimmed().toInt(&ok);
        // Text that is not a whole number becomes no edit; " 7 " gives 7.
        return ok ? std::optional<int32_t>(n) : std::nullopt;
    };
    edits.title = text(title_);
    edits.show = text(show_);
    edits.season = number(season_);
    edits.episode = number(episode_);
    return edits;
}

void TracksDialog::ShowFacts() {
    // Tags stay empty until the listing arrives, so the file's stem decides alone at first.
    const engine::SourceTags tags = listing_ ? listing_->tags : engine::SourceTags{};
    const std::string name = std::filesystem::path(inputPath_.toStdString()).stem().string();
    // With no edits this gives what the file says by itself; the placeholders show it, with show,
    // season and episode only for a TV episode.
    const engine::FileFacts found = engine::FindFacts(tags, name, {});
    const bool episode = found.kind == engine::FileKind::TvShow;
    title_->setPlaceholderText(Text(found.title));
    show_->setPlaceholderText(episode ? Text(found.show) : QString());
    season_->setPlaceholderText(episode ? QString::number(found.season) : QString());
    episode_->setPlaceholderText(episode ? QString::number(found.episode) : QString());
    auto line = [](const engine::FileFacts& facts) {
        return Text(engine::DisplayLine(facts)) + (facts.kind == engine::FileKind::TvShow
                                                       ? QStringLiteral(" (a TV episode)")
                                                       : QStringLiteral(" (a film)"));
    };
    foundLine_->setText(line(found));
    const engine::FactEdits edits = EditedFacts();
    // noTags comes from the row's facts kept by EditedFacts, since no field here edits it.
    carriedLine_->setText(edits.noTags ? QStringLiteral("nothing: this file is to carry no title")
                                       : line(engine::FindFacts(tags, name, edits)));
}

void TracksDialog::accept() {
    // Both are stored before QDialog::accept, so Result() holds the edited choice once the dialog
    // reports it was accepted.
    result_.tracks = ChosenTracks();
    result_.facts = EditedFacts();
    QDialog::accept();
}

}  // namespace app
