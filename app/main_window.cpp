/*
 * The program's main window: frameless, fixed in size, and built in a set order by the
 * constructor. The caption strip, the button bar, the menu actions and the shortcuts all reach
 * Execute. Execute runs the handler from the CommandOf table, then recomputes which commands are
 * enabled and pushes that to the bar and the actions. The BatchRunner owns the rows, and
 * FileListModel reads them; engine hooks that arrive on worker threads are handed to the window
 * thread through queued invokeMethod. A close during a conversion cancels the batch and sets
 * closing_, and OnBatchEnded then closes the window.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

#include "app/browse_button.h"
#include "app/button_images.h"
#include "app/caption_strip.h"
#include "app/command_state.h"
#include "app/dialog_units.h"
#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/file_list_store.h"
#include "app/file_list_view.h"
#include "app/image_button_bar.h"
#include "app/look.h"
#include "app/path_list.h"
#include "app/row_menu.h"
#include "app/row_tool_tip.h"
#include "app/status_line.h"
#include "app/time_left_display.h"
#include "batch/batch_jobs.h"
#include "batch/row_choice.h"
#include "settings/track_settings.h"
#include "settings/settings_file.h"

namespace app {

namespace {

bool ClipboardHasFiles() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard may be absent; the answer feeds the Paste command's state.
    return clipboard && !LocalFilesOf(clipboard->mimeData()).isEmpty();
}

}  // namespace

const MainWindow::Command* MainWindow::CommandOf(int id) {
    // One row a command: its id, its menu text (with a tab before the key name), its tooltip, and
    // its handler. An id not in the table gives null.
    static const Command kCommands[] = {
    {ID_FILE_ADD, "Add File(s)\tCtrl+O", "Add File(s)", &MainWindow::AddFiles},
    {ID_FILE_PASTE, "Paste File(s)\tCtrl+V", "Paste File(s)", &MainWindow::Paste},
    {ID_FILE_MOVEUP, "Move Up\tUp Arrow", "Move File Up", &MainWindow::MoveUp},
    {ID_FILE_MOVEDOWN, "Move Down\tDown Arrow", "Move File Down", &MainWindow::MoveDown},
    {ID_FILE_DELETE, "Delete File(s)\tDel", "Delete Selected File(s)", &MainWindow::DeleteSelected},
    {ID_FILE_CLEARALL, "Clear All", nullptr, &MainWindow::ClearAll},
    {ID_APP_EXIT, "Exit", nullptr, &MainWindow::Close},
    {SC_CLOSE, nullptr, nullptr, &MainWindow::Close},
    {SC_MINIMIZE, nullptr, nullptr, &MainWindow::Minimize},
    {ID_CONVERT_START, "Start Conversion", "Start Conversion", &MainWindow::StartBatch},
    {ID_CONVERT_CANCEL, "Stop Conversion", "Stop Conversion", &MainWindow::StopBatch},
    {ID_CONVERT_PAUSE, "Pause\tCtrl+P", nullptr, &MainWindow::TogglePause},
    {ID_CONVERT_OPTIONS, "Options", "Options", &MainWindow::EditSettings},
    {ID_HELP_CONTENTS, "Contents\tF1", nullptr, &MainWindow::ShowContents},
    {ID_HELP_WEBSITE, "About Page", nullptr, &MainWindow::ShowWebsite},
    {ID_HELP_ABOUT, "About...", "About", &MainWindow::ShowAbout},
    {ID_MENU_POPUP, nullptr, "Menu", &MainWindow::PopUpMenu},
    {ID_BROWSE_OUTPUT, nullptr, "Select output folder", &MainWindow::BrowseOutput},
    };
    for (const Command& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

namespace {

// The bar's buttons, left to right, in the order of the image strip.
const int kBarCommands[] = {ID_FILE_ADD,      ID_FILE_PASTE,     ID_FILE_MOVEUP,
                            ID_FILE_MOVEDOWN, ID_FILE_DELETE,    ID_CONVERT_START,
                            ID_CONVERT_CANCEL, ID_CONVERT_OPTIONS, ID_HELP_ABOUT,
                            ID_MENU_POPUP};

// The menu's popups, their commands in order (0: a separator).
struct Popup {
    const char* title;
    std::vector<int> commands;
};
// Every non-zero id here must have an action from BuildActions, because BuildMenu looks them up
// with at(), which throws on a missing id.
const Popup kPopups[] = {
    {"File", {ID_FILE_ADD, ID_FILE_PASTE, 0, ID_FILE_MOVEUP, ID_FILE_MOVEDOWN, 0, ID_FILE_DELETE,
              ID_FILE_CLEARALL, 0, ID_APP_EXIT}},
    {"Convert", {ID_CONVERT_START, ID_CONVERT_CANCEL, ID_CONVERT_PAUSE, 0, ID_CONVERT_OPTIONS}},
    {"Help", {ID_HELP_CONTENTS, ID_HELP_WEBSITE, ID_HELP_ABOUT}},
};

}  // namespace

MainWindow::MainWindow(const settings::DeviceProfile& profile, Parts parts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint),
      profile_(profile),
      settings_(std::move(parts.settings)),
      settingsFile_(std::move(parts.settingsFile)),
      prompts_(parts.prompts),
      actions_(parts.actions),
      help_(std::move(parts.help)),
      notifier_(parts.notifier) {
    // The callbacks attached here read status_ when they are called, not now. status_ itself is
    // made in BuildControls.
    BuildLook();
    // The batch comes before the controls, because the model is built on *batch_.
    BuildBatch(std::move(parts.makeEngine));
    QRect screen = parts.screen;
    // With no screen given, the primary screen is used; with no screen at all, the rectangle stays
    // empty.
    if (screen.isEmpty() && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->geometry();
    const QRect r = MainWindowRect(screen);
    // The size is fixed before BuildControls, because every control's geometry is derived from
    // width() and height().
    setFixedSize(r.size());
    move(r.topLeft());
    BuildControls();
    BuildActions();
    BuildMenu();
    BuildKeys();
    // The time-left display needs both the batch and the status line, so it is made after both
    // exist.
    timeLeft_ = std::make_unique<TimeLeftDisplay>(*batch_, *status_);
    // Restoring needs the model, so it comes after the controls.
    RestoreList(std::move(parts.listFile));
    BuildShape();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &MainWindow::UpdateCommandStates);
    UpdateCommandStates();
}

void MainWindow::BuildLook() {
    const Look& look = LookOf(profile_);
    setWindowTitle(look.productTitle);
    setWindowIcon(ProgramIcon(look.colourA));
    // close() then only hides the window; it is not deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look.colourA);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    // Without post-batch actions from the caller, the window owns interim ones that report on the
    // status line.
    if (!actions_) {
        ownedActions_ = std::make_unique<InterimPostBatchActions>(
            [this](const QString& text) { status_->SetText(text); });
        actions_ = ownedActions_.get();
    }
    actions_->Attach([this](const QString& text) { status_->SetText(text); },
                     [this] { UpdateCommandStates(); });
}

void MainWindow::BuildBatch(engine::BatchRunner::EngineMaker makeEngine) {
    engine::BatchRunner::Hooks hooks;
    // These run on the engines' threads: handed to the window's thread.
    hooks.progressText = [this](size_t row, const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, row, t = QString::fromStdString(text)] { OnProgressText(row, t); }, Qt::QueuedConnection);
    };
    // Every report, for the time left; the display takes the latest.
    hooks.detail = [this](size_t row, const engine::ProgressDetail& d) { timeLeft_->Offer(row, d); };
    hooks.finished = [this](size_t row, engine::Outcome outcome, const std::string& reason) {
        // The queued step forgets the row's pending time report, tells the runner the job ended,
        // and then refreshes the status line and the command states.
        QMetaObject::invokeMethod(
            this,
            [this, row, outcome, reason] {
                timeLeft_->ForgetOffered(row);
                batch_->OnJobFinished(row, outcome, reason);
                ShowRunning();
                UpdateCommandStates();
            },
            Qt::QueuedConnection);
    };
    // What a file said of itself (a subtitle file it went without, what was
    // done to its pictures) goes into its row's tooltip.
    hooks.warning = hooks.note = [this](size_t row, const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, row, text] { batch_->AddNote(row, text); }, Qt::QueuedConnection);
    };
    hooks.statusLine = [this](const std::string& text) { ShowRowText(QString::fromStdString(text)); };
    hooks.rowChanged = [this](size_t row) { model_->RowChanged(static_cast<int>(row)); };
    hooks.rowStarted = [this](size_t row) {
        model_->RowChanged(static_cast<int>(row));
        if (listStore_) listStore_->Changed();
    };
    // Queued, so the batch's closing dialogs never open from inside a runner call.
    hooks.batchEnded = [this](const engine::BatchEnd& end) {
        // Dialogs run after the runner has finished its step.
        QMetaObject::invokeMethod(this, [this, end] { OnBatchEnded(end); }, Qt::QueuedConnection);
    };
    batch_ = std::make_unique<engine::BatchRunner>(profile_, std::move(makeEngine), std::move(hooks));
    // The runner starts with the same settings the window holds; ApplySettings keeps the two in
    // step afterwards.
    batch_->SetSettings(settings_);
}

void MainWindow::RestoreList(std::filesystem::path listFile) {
    // An empty path, as a self-check passes, means no store: the list is neither restored nor
    // saved.
    if (listFile.empty()) return;
    listStore_ = std::make_unique<FileListStore>(std::move(listFile), *batch_, *model_);
    listStore_->Restore();
}

// The 50-pixel rounded rectangle gives the two top corners a 10-pixel radius. The plain rectangle
// from y = 10 down adds square bottom corners and the rest of the window.
void MainWindow::BuildShape() {
    // Window shape: only the two top corners are rounded.
    QPainterPath top;
    top.addRoundedRect(QRectF(0, 0, width(), 50), 10, 10);
    QRegion shape(top.toFillPolygon().toPolygon());
    shape += QRegion(0, 10, width(), height() - 10);
    setMask(shape);
}

MainWindow::~MainWindow() {
    // A copy still running is stopped before the status line goes away.
    actions_->Stop();
    // The running conversions are stopped, and their threads ended, before
    // the sinks they report to go away.
    batch_.reset();
    // The model reads the rows of the batch, which is gone.
    list_->setModel(nullptr);
    // The model is parented to the window, but it is deleted here, while the batch it would read
    // is already gone.
    delete model_;
    model_ = nullptr;
}

void MainWindow::BuildControls() {
    const Look& look = LookOf(profile_);
    const int W = width();
    const int H = height();
    // The layout runs top to bottom: a caption of height C, the 32-pixel bar at C, the list from C
    // + 35 to rowTop - 5, the folder row from rowTop to H - 40, and the status line in the last 32
    // pixels. Example: H = 400 and T = 13 give rowTop = 342 and an 18-pixel folder row.
    const int C = CaptionStrip::HeightFor(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QString labelText = QStringLiteral("Output Folder:");
    const int T = fontMetrics().height();
    const int rowTop = H - T - 45;

    caption_ = new CaptionStrip(look.productTitle, ProgramIconImage(look.colourA, 16), look.colourA,
                                look.colourB, this);
    caption_->setGeometry(0, 0, W, C);
    // Queued, so the command runs after the strip's mouse handler has returned.
    connect(caption_, &CaptionStrip::commandPosted, this, &MainWindow::Execute,
            Qt::QueuedConnection);

    bar_ = new ImageButtonBar(look.colourA, this);
    bar_->setGeometry(5, C, W - 10, 32);
    const QImage strip = ButtonImageStrip();
    // Button i gets image i of the strip and the command at kBarCommands[i], so both orders must
    // match. Every bar command has a tooltip in the table.
    for (int i = 0; i < kButtonImageCount; ++i) {
        const int id = kBarCommands[i];
        bar_->AddButton(id, strip.copy(i * kButtonImageSize, 0, kButtonImageSize, kButtonImageSize),
                        QString::fromLatin1(CommandOf(id)->tooltip));
    }
    connect(bar_, &ImageButtonBar::commandPosted, this, &MainWindow::Execute,
            Qt::QueuedConnection);

    // colourB fills the list, and colourA fills the running row's progress bar.
    list_ = new FileListView(look.colourB, look.colourA, this);
    list_->setGeometry(5, C + 35, W - 10, rowTop - 5 - (C + 35));
    model_ = new FileListModel(*batch_, this);
    list_->setModel(model_);
    list_->SizeColumns();
    connect(list_, &FileListView::pathsDropped, this, &MainWindow::AddPaths);
    model_->SetPreferences(settings::TrackPreferencesOf(settings_));
    // The row menu and the row tooltip are owned by the window as their parent; the menu's
    // callback opens the track editor.
    new RowMenu(*list_, *model_, [this](int row) { EditRowTracks(row); }, this);
    new RowToolTip(*list_, *model_, this);
    // Insertions and removals both refresh the command states and clear a stale status text.
    for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model_, change, this, &MainWindow::UpdateCommandStates);
        connect(model_, change, this, &MainWindow::ListChanged);
    }
    connect(model_, &QAbstractItemModel::modelReset, this, &MainWindow::UpdateCommandStates);
    connect(model_, &QAbstractItemModel::modelReset, this, &MainWindow::ListChanged);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::UpdateCommandStates);

    folderLabel_ = new QLabel(labelText, this);
    const int labelWidth = fontMetrics().horizontalAdvance(labelText);
    folderLabel_->setGeometry(5, rowTop, labelWidth + 5, H - 40 - rowTop);
    folderLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    folderField_ = new QLineEdit(this);
    folderField_->setReadOnly(true);
    // The field starts 5 pixels past the label's 5 extra pixels, after a 5-pixel margin, and ends
    // 120 pixels before the right edge, where Browse is.
    const int fieldLeft = 5 + labelWidth + 5 + 5;
    folderField_->setGeometry(fieldLeft, rowTop, W - 120 - fieldLeft, H - 40 - rowTop);
    QPalette fieldPal = folderField_->palette();
    fieldPal.setColor(QPalette::Base, look.colourA);
    folderField_->setPalette(fieldPal);
    folderField_->setText(QString::fromStdString(settings_.outputFolder));

    auto* browse = new BrowseButton(look.colourA, this);
    // Browse is 100 pixels wide, starting 115 pixels from the right edge.
    browse->setGeometry(W - 120 + 5, rowTop, 100, H - 40 - rowTop);
    browse->setToolTip(QString::fromLatin1(CommandOf(ID_BROWSE_OUTPUT)->tooltip));
    connect(browse, &QAbstractButton::clicked, this, [this] { Execute(ID_BROWSE_OUTPUT); });
    browse_ = browse;

    status_ = new StatusLine(look.colourA, this);
    status_->setGeometry(2, H - 32, W - 4, 30);
}

void MainWindow::BuildActions() {
    // One action a command; the menu shows those with a menu text.
    for (const int id : {ID_FILE_ADD, ID_FILE_PASTE, ID_FILE_MOVEUP, ID_FILE_MOVEDOWN, ID_FILE_DELETE,
                         ID_FILE_CLEARALL, ID_APP_EXIT, ID_CONVERT_START, ID_CONVERT_CANCEL, ID_CONVERT_PAUSE,
                         ID_CONVERT_OPTIONS, ID_HELP_CONTENTS, ID_HELP_WEBSITE, ID_HELP_ABOUT}) {
        // Every id in this list has a menu text in the table; one without would give an empty
        // action.
        auto* a = new QAction(QString::fromLatin1(CommandOf(id)->menu), this);
        connect(a, &QAction::triggered, this, [this, id] { Execute(id); });
        commandActions_[id] = a;
    }
    // Pause is checkable; UpdateCommandStates sets its check mark from the batch's paused state.
    commandActions_[ID_CONVERT_PAUSE]->setCheckable(true);
}

void MainWindow::BuildMenu() {
    menu_ = new QMenu(this);
    for (const Popup& popup : kPopups) {
        QMenu* m = menu_->addMenu(QString::fromLatin1(popup.title));
        for (const int id : popup.commands) {
            if (id == 0)
                m->addSeparator();
            else
                m->addAction(commandActions_.at(id));
        }
    }
}

void MainWindow::BuildKeys() {
    // Keys act as the buttons and menu items do: files may be added at any
    // time; rows are not moved or deleted while a batch runs (their
    // handlers refuse).
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_ADD},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_FILE_PASTE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_FILE_PASTE},
        {QKeySequence(Qt::Key_Up), ID_FILE_MOVEUP},
        {QKeySequence(Qt::Key_Down), ID_FILE_MOVEDOWN},
        {QKeySequence(Qt::Key_Delete), ID_FILE_DELETE},
        {QKeySequence(Qt::Key_F1), ID_HELP_CONTENTS},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_CONVERT_PAUSE},
    };
    for (const auto& [sequence, id] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // A shortcut fires only while this window is active; auto-repeat lets a held arrow key
        // move a row again and again.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, cmd = id] { Execute(cmd); });
    }
}

QAction* MainWindow::Action(int command) const {
    auto it = commandActions_.find(command);
    return it == commandActions_.end() ? nullptr : it->second;
}

// A command absent from the computed states counts as enabled.
bool MainWindow::CommandEnabled(int command) const {
    auto it = states_.find(command);
    return it == states_.end() || it->second;
}

void MainWindow::UpdateCommandStates() {
    CommandInputs in;
    // model_ is null once the destructor has deleted it, and list_ is null before BuildControls.
    in.rowCount = model_ ? model_->rowCount() : 0;
    in.focusedRow = list_ ? list_->FocusedRow() : -1;
    in.clipboardHasFiles = ClipboardHasFiles();
    in.busy = Busy();
    in.converting = batch_->busy();
    states_ = ComputeCommandStates(in);
    if (QAction* pause = Action(ID_CONVERT_PAUSE)) pause->setChecked(batch_->paused());
    // The bar and the menu get the same flag for each command; ids without a button or an action
    // are skipped by those calls.
    for (const auto& [id, enabled] : states_) {
        bar_->SetButtonEnabled(id, enabled);
        if (QAction* a = Action(id)) a->setEnabled(enabled);
    }
}

QPoint MainWindow::MenuPosition() const {
    const QRect button = bar_->ButtonRect(ID_MENU_POPUP);
    // The menu opens just below the Menu button's left edge, moved as needed to stay on the
    // screens.
    const QPoint at = bar_->mapToGlobal(QPoint(button.left(), bar_->height()));
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
    return KeepOnScreens(at, screens);
}

void MainWindow::Execute(int command) {
    // The handler is called through its member pointer. The states are refreshed even for an
    // unknown id.
    if (const Command* c = CommandOf(command)) (this->*c->handler)();
    UpdateCommandStates();
}

void MainWindow::AddFiles() {
    const QStringList files = prompts_->ChooseInputFiles(this);
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    model_->AddFiles(paths);
}

void MainWindow::Close() { close(); }

void MainWindow::Minimize() { showMinimized(); }

void MainWindow::MoveUp() { MoveFocused(-1); }

void MainWindow::MoveDown() { MoveFocused(+1); }

void MainWindow::StartBatch() {
    const auto& rows = batch_->rows();
    if (Busy() || rows.empty()) return;
    // Completed files are converted again only when their output has gone
    // or their row asks for it ("Convert Again").
    const auto wanted = static_cast<size_t>(std::count_if(
        rows.begin(), rows.end(), [this](const auto& row) { return engine::WantsConverting(row, settings_.outputFolder); }));
    // With nothing to convert, the batch does not start, and the status line says so.
    if (wanted == 0) return status_->SetText(AllConvertedText());
    // As many files at once as the setting asks and the machine holds.
    const engine::JobsPlan plan = engine::PlanJobsHere({settings_.jobs, 0, wanted});
    batch_->SetLanes(static_cast<size_t>(plan.jobs), plan.encoderThreads);
    batch_->Start(engine::BatchRunner::StartRows::NotDone);
    timeLeft_->BatchStarted();
}

void MainWindow::StopBatch() {
    batch_->Cancel();
    actions_->Cancel();
}

void MainWindow::EditSettings() {
    if (auto edited = prompts_->EditSettings(this, settings_)) {
        settings::ConversionSettings s = *edited;
        // The output folder and the PSP drive keep their current values whatever the dialog
        // returns; they change only through Browse and the next step.
        s.outputFolder = settings_.outputFolder;
        s.pspDrive = settings_.pspDrive;
        s.pspDrivePath = settings_.pspDrivePath;
        ApplySettings(s);
        Save();
    }
}

void MainWindow::ShowContents() { prompts_->OpenUrl(this, help_.Contents()); }

void MainWindow::ShowWebsite() { prompts_->OpenUrl(this, help_.About()); }

void MainWindow::ShowAbout() { prompts_->ShowAbout(this); }

void MainWindow::PopUpMenu() { menu_->popup(MenuPosition()); }

void MainWindow::ShowRowText(const QString& text) {
    // While two or more rows run, the summary of all of them is shown instead.
    if (ShowRunning()) return;
    // The texts start with the row's place "(n/m)"; its name follows.
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const auto& rows = batch_->rows();
    bool number = false;
    // Example: "(3/10) clip.avi" has the slash at 2 and the bracket at 4, so "3" gives p = 2. A
    // failed parse gives 0, and 0 - 1 wraps to the largest size_t, which the bound check below
    // rejects.
    const size_t p = text.mid(1, slash - 1).toULongLong(&number) - 1;
    if (text.startsWith(QLatin1Char('(')) && slash > 0 && slash < close && number && p < rows.size()) {
        for (const std::string* name : {&rows[p].inputName, &rows[p].outputName}) {
            const QString n = QString::fromStdString(*name);
            // The name is searched for only after the bracket, so a digit in the counter cannot
            // match. The input name is tried first, then the output name; the match found is the
            // part the status line marks.
            const qsizetype at = n.isEmpty() ? -1 : text.indexOf(n, close + 1);
            if (at >= 0) {
                status_->SetText(text, at, n.size());
                return;
            }
        }
    }
    status_->SetText(text);
}

void MainWindow::OnProgressText(size_t row, const QString& text) {
    model_->ProgressChanged(static_cast<int>(row));
    ShowRowText(text);
}

bool MainWindow::ShowRunning() {
    const std::vector<size_t> running = batch_->RunningRows();
    // Fewer than two running rows return false, and the caller shows its own text.
    if (running.size() < 2) return false;
    // The text is the number running, then each running row's input name and percent, with bars
    // between rows.
    QString text = QStringLiteral("(%1 running)").arg(running.size());
    for (size_t i = 0; i < running.size(); ++i)
        text += QStringLiteral("%1  %2  %3%").arg(i == 0 ? QStringLiteral("  ") : QStringLiteral("  |  "),
                                                QString::fromStdString(batch_->rows()[running[i]].inputName))
                    .arg(batch_->PercentOf(running[i]));
    status_->SetText(text);
    return true;
}

void MainWindow::ListChanged() {
    // What the line said of the last batch (or of what followed it) is
    // about another list: it goes. A running batch keeps its progress text.
    if (!Busy()) status_->SetText({});
}

void MainWindow::AddPaths(const QStringList& paths) { model_->AddFiles(ExpandPaths(paths)); }

void MainWindow::Paste() {
    const QStringList files = LocalFilesOf(QGuiApplication::clipboard()->mimeData());
    if (!files.isEmpty()) AddPaths(files);
}

void MainWindow::MoveFocused(int delta) {
    const int f = list_->FocusedRow();
    const int g = f + delta;
    // Example: moving row 0 up gives g = -1 and nothing happens; during a batch, nothing moves
    // either.
    if (f < 0 || g < 0 || g >= model_->rowCount() || Busy()) return;
    QItemSelectionModel* sel = list_->selectionModel();
    // Selection is read before the swap, so each row keeps its own selected state in its new
    // place.
    const bool fSelected = sel->isRowSelected(f, {});
    const bool gSelected = sel->isRowSelected(g, {});
    if (!model_->SwapRows(f, g)) return;
    auto select = [&](int row, bool on) {
        // A row's selection spans its three columns, 0 to 2.
        const QItemSelection rowSel(model_->index(row, 0), model_->index(row, 2));
        sel->select(rowSel, on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    };
    select(f, gSelected);
    select(g, fSelected);
    // NoUpdate moves the focus to the moved row without changing the selection just set.
    sel->setCurrentIndex(model_->index(g, 0), QItemSelectionModel::NoUpdate);
    list_->setFocus();
    list_->scrollTo(model_->index(g, 0));
}

void MainWindow::DeleteSelected() {
    if (Busy()) return;
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    // Delete with nothing selected clears the whole list.
    if (rows.isEmpty()) {
        ClearAll();
        return;
    }
    std::vector<int> positions;
    for (const QModelIndex& i : rows) positions.push_back(i.row());
    // Removing from the highest row down keeps the lower indices valid: for rows 1 and 3, row 3
    // goes first, and then row 1.
    std::sort(positions.rbegin(), positions.rend());
    for (int p : positions) model_->RemoveRow(p);
}

void MainWindow::ClearAll() {
    if (Busy()) return;
    model_->Clear();
}

void MainWindow::BrowseOutput() {
    const QString chosen =
        prompts_->ChooseOutputFolder(this, QString::fromStdString(settings_.outputFolder));
    // An empty answer means the chooser was cancelled.
    if (chosen.isEmpty()) return;
    settings::ConversionSettings s = settings_;
    // Stored with a trailing slash, so later path comparisons and joins see one form.
    s.outputFolder = settings::WithTrailingSlash(chosen.toStdString());
    folderField_->setText(QString::fromStdString(s.outputFolder));
    settings::PrepareOutputFolder(profile_, s.outputFolder);
    ApplySettings(s);
    Save();
}

void MainWindow::ApplySettings(const settings::ConversionSettings& s) {
    settings_ = s;
    // The runner and the model's track preferences follow every change to the settings.
    batch_->SetSettings(settings_);
    model_->SetPreferences(settings::TrackPreferencesOf(settings_));
}

void MainWindow::EditRowTracks(int row) {
    if (row < 0 || row >= model_->rowCount() || model_->Running(row)) return;
    const engine::FileListEntry& entry = model_->Row(row);
    const RowChoice current{engine::TracksOf(entry), engine::FactsOf(entry)};
    const std::optional<RowChoice> chosen =
        prompts_->EditRowTracks(this, QString::fromStdString(engine::InputPathOf(entry)),
                                settings::TrackPreferencesOf(settings_), current);
    // The row may have started converting meanwhile: it is then refused.
    if (!chosen || *chosen == current || row >= model_->rowCount()) return;
    // The row is read again after the modal dialog, because the list may have changed meanwhile.
    // SetRowOptions returning false means the row was refused, and the list is then not saved.
    engine::FileListEntry edited = model_->Row(row);
    engine::SetTracks(edited, chosen->tracks);
    engine::SetFacts(edited, chosen->facts);
    if (batch_->SetRowOptions(static_cast<size_t>(row), edited.options) && listStore_) listStore_->Changed();
}

void MainWindow::Save() {
    // Without a settings file, as in a self-check, nothing is written.
    if (!settingsFile_.empty()) settings::SaveSettings(profile_, settingsFile_, settings_);
}

std::vector<engine::FileListEntry> MainWindow::ConvertedRows() const {
    std::vector<engine::FileListEntry> out;
    for (const engine::FileListEntry& row : batch_->rows())
        if (engine::IsConverted(row)) out.push_back(row);
    return out;
}

QStringList MainWindow::FailureLines() const {
    QStringList lines;
    for (const engine::FileListEntry& row : batch_->rows())
        if (row.status == engine::RowStatus::Failed)
            lines << QString::fromStdString(row.inputName + (row.failure.empty() ? "" : ": " + row.failure));
    return lines;
}

void MainWindow::TogglePause() {
    batch_->SetPaused(!batch_->paused());
    // The time left is refreshed so the display shows the paused or running state at once.
    timeLeft_->Refresh();
}

void MainWindow::OnBatchEnded(const engine::BatchEnd& end) {
    // Nothing is left to stop: a close question still open goes, before
    // any window of the batch's end could open over it.
    prompts_->WithdrawCloseQuestion();
    UpdateCommandStates();
    timeLeft_->BatchEnded();
    // A close waiting on this batch happens now, before any status text, notice or dialog.
    if (closing_) {
        close();
        return;
    }
    status_->SetText(BatchEndStatusText(end));
    if (notifier_) notifier_->Notify(BatchEndNoticeText(end));
    using Kind = engine::BatchEnd::Kind;
    // A cancelled batch gets its status text and notice, but no dialog.
    if (end.kind == Kind::Canceled) return;
    // Power-off takes the place of the failure notice and the next step.
    if (end.kind == Kind::Completed && end.shutdown) {
        actions_->PowerOff();
        return;
    }
    if (end.failedNotice) prompts_->ShowFailedNotice(this, FailureLines());
    if (end.kind == Kind::Completed && end.nextStep) RunNextStep();
    status_->update();
}

void MainWindow::RunNextStep() {
    const bool psp = profile_.kind == settings::DeviceKind::Psp;
    const std::vector<DeviceDrive> drives = actions_->Drives();
    // The volume is recognised by its mount folder; numbers are only places
    // in this list.
    const std::string& lastPath = psp ? settings_.pspDrivePath : settings_.ipodPath;
    int preselected = -1;
    for (const DeviceDrive& d : drives)
        if (!lastPath.empty() &&
            settings::WithTrailingSlash(d.path) == settings::WithTrailingSlash(lastPath))
            preselected = d.number;
    const std::optional<NextStepChoice> choice =
        prompts_->AskNextStep(this, drives, preselected, lastPath);
    if (!choice) return;
    // Choice 0 opens the output folder. Any other choice stores the chosen drive and then sends
    // the converted rows to it.
    if (choice->choice == 0) {
        actions_->OpenOutputFolder(settings_.outputFolder);
    } else {
        settings::ConversionSettings s = settings_;
        if (psp) {
            s.pspDrive = choice->drive.number;
            s.pspDrivePath = choice->drive.path;
        } else {
            s.ipodPath = choice->drive.path;
        }
        ApplySettings(s);
        Save();
        if (psp)
            actions_->CopyToDevice(choice->drive, ConvertedRows());
        else
            actions_->AddToLibrary(choice->drive, settings_.outputFolder, ConvertedRows());
    }
    UpdateCommandStates();
}

void MainWindow::CloseForStop() {
    // When no batch runs, the window closes at once; otherwise the batch is cancelled once, and
    // OnBatchEnded closes the window.
    if (!batch_->busy()) {
        close();
        return;
    }
    if (!closing_) StopThenClose();
}

void MainWindow::StopThenClose() {
    // closing_ makes OnBatchEnded close the window, and makes later close requests wait for that.
    closing_ = true;
    batch_->Cancel();
    status_->SetText(QStringLiteral("Stopping the conversion..."));
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!batch_->busy()) {
        // A copy to the PSP stops at its current chunk; its partial file goes.
        actions_->Stop();
        e->accept();
        return;
    }
    // The close is refused while a batch runs; it may follow from StopThenClose once the batch has
    // ended.
    e->ignore();
    // A stop already under way is not asked about again.
    if (closing_) return;
    if (!prompts_->ConfirmCloseDuringConversion(this)) return;
    // The batch may have ended while the question was open (its dialogs
    // have run meanwhile): then there is nothing left to stop.
    if (!batch_->busy()) {
        closing_ = true;
        actions_->Stop();
        e->accept();
        return;
    }
    StopThenClose();
}

}  // namespace app
