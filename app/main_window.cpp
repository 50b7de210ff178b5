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
#include "app/status_line.h"
#include "app/time_left_display.h"
#include "settings/settings_file.h"

namespace app {

QPoint KeepOnScreens(QPoint p, const QList<QRect>& screens) {
    if (screens.isEmpty()) return p;
    for (const QRect& s : screens)
        if (s.contains(p)) return p;
    // The nearest screen, by the distance from the point to its rectangle.
    auto distance = [p](const QRect& s) {
        const int dx = p.x() < s.left() ? s.left() - p.x() : p.x() > s.right() ? p.x() - s.right() : 0;
        const int dy = p.y() < s.top() ? s.top() - p.y() : p.y() > s.bottom() ? p.y() - s.bottom() : 0;
        return static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    };
    const QRect nearest = *std::min_element(screens.begin(), screens.end(),
                                            [&](const QRect& a, const QRect& b) {
                                                return distance(a) < distance(b);
                                            });
    return QPoint(std::clamp(p.x(), nearest.left(), nearest.right()), p.y());
}

QRect MainWindowRect(const QRect& screen) {
    const int sw = screen.width();
    const int sh = screen.height();
    return QRect(screen.x() + sw / 2 - sw * 3 / 8, screen.y() + sh / 2 - sh * 3 / 8, sw * 3 / 4,
                 sh * 3 / 4);
}

namespace {

struct CommandText {
    int id;
    const char* menu;
    const char* tooltip;
};

const CommandText kCommands[] = {
    {ID_FILE_ADD, "Add File(s)\tCtrl+O", "Add File(s)"},
    {ID_FILE_PASTE, "Paste File(s)\tCtrl+V", "Paste File(s)"},
    {ID_FILE_MOVEUP, "Move Up\tUp Arrow", "Move File Up"},
    {ID_FILE_MOVEDOWN, "Move Down\tDown Arrow", "Move File Down"},
    {ID_FILE_DELETE, "Delete File(s)\tDel", "Delete Selected File(s)"},
    {ID_FILE_CLEARALL, "Clear All", nullptr},
    {ID_APP_EXIT, "Exit", nullptr},
    {ID_CONVERT_START, "Start Convert", "Start Convert"},
    {ID_CONVERT_CANCEL, "Cancel Convert", "Stop Convert"},
    {ID_CONVERT_PAUSE, "Pause\tCtrl+P", nullptr},
    {ID_CONVERT_OPTIONS, "Options", "Options"},
    {ID_HELP_CONTENTS, "Contents\tF1", nullptr},
    {ID_HELP_WEBSITE, "Website", nullptr},
    {ID_HELP_ABOUT, "About...", "About"},
    {ID_MENU_POPUP, nullptr, "Menu"},
};

const CommandText& TextOf(int id) {
    for (const CommandText& c : kCommands)
        if (c.id == id) return c;
    return kCommands[0];
}

// The bar's buttons, left to right, in the order of the image strip.
const int kBarCommands[] = {ID_FILE_ADD,      ID_FILE_PASTE,     ID_FILE_MOVEUP,
                            ID_FILE_MOVEDOWN, ID_FILE_DELETE,    ID_CONVERT_START,
                            ID_CONVERT_CANCEL, ID_CONVERT_OPTIONS, ID_HELP_ABOUT,
                            ID_MENU_POPUP};

bool ClipboardHasFiles() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && !LocalFilesOf(clipboard->mimeData()).isEmpty();
}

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
      engine_(parts.engine),
      notifier_(parts.notifier) {
    const Look& look = LookOf(profile_);
    setWindowTitle(look.productTitle);
    setWindowIcon(ProgramIcon(look.colourA));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look.colourA);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));

    if (!actions_) {
        ownedActions_ = std::make_unique<InterimPostBatchActions>(
            [this](const QString& text) { status_->SetText(text); });
        actions_ = ownedActions_.get();
    }
    actions_->Attach([this](const QString& text) { status_->SetText(text); },
                     [this] { UpdateCommandStates(); });

    engine::ProgressSink::Hooks sinkHooks;
    // Both run on the worker's thread: hand them to the window's thread.
    sinkHooks.showStatus = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, t = QString::fromStdString(text)] { ShowRowText(t); }, Qt::QueuedConnection);
    };
    // Every report, for the time left; the display takes the latest.
    sinkHooks.detail = [this](const engine::ProgressDetail& d) { timeLeft_->Offer(d); };
    sinkHooks.finished = [this](engine::Outcome outcome, int32_t, const std::string& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, outcome, reason] {
                timeLeft_->ForgetOffered();
                batch_->OnJobFinished(outcome, reason);
                UpdateCommandStates();
            },
            Qt::QueuedConnection);
    };
    engine::BatchController::Hooks hooks;
    hooks.statusLine = [this](const std::string& text) { ShowRowText(QString::fromStdString(text)); };
    hooks.rowChanged = [this](size_t row) { model_->RowChanged(static_cast<int>(row)); };
    hooks.rowStarted = [this](size_t row) {
        model_->RowChanged(static_cast<int>(row));
        if (listStore_) listStore_->Changed();
    };
    hooks.batchEnded = [this](const engine::BatchEnd& end) {
        // Dialogs run after the controller has finished its step.
        QMetaObject::invokeMethod(this, [this, end] { OnBatchEnded(end); },
                                  Qt::QueuedConnection);
    };
    batch_ = std::make_unique<engine::BatchController>(profile_, *engine_, std::move(sinkHooks),
                                                       std::move(hooks));
    batch_->SetSettings(settings_);

    QRect screen = parts.screen;
    if (screen.isEmpty() && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->geometry();
    const QRect r = MainWindowRect(screen);
    setFixedSize(r.size());
    move(r.topLeft());

    BuildControls();
    BuildMenu();
    BuildKeys();
    timeLeft_ = std::make_unique<TimeLeftDisplay>(*batch_, *status_);
    if (!parts.listFile.empty()) {
        listStore_ = std::make_unique<FileListStore>(std::move(parts.listFile), *batch_, *model_);
        listStore_->Restore();
    }

    // Window shape: only the two top corners are rounded.
    QPainterPath top;
    top.addRoundedRect(QRectF(0, 0, width(), 50), 10, 10);
    QRegion shape(top.toFillPolygon().toPolygon());
    shape += QRegion(0, 10, width(), height() - 10);
    setMask(shape);

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &MainWindow::UpdateCommandStates);
    UpdateCommandStates();
}

MainWindow::~MainWindow() {
    // A copy still running is stopped before the status line goes away.
    actions_->Stop();
    // A conversion still running is stopped, and its thread ended, before
    // the sink it reports to goes away.
    if (batch_ && batch_->busy()) {
        batch_->Cancel();
        engine_->End();
    }
    // The model reads the rows of the batch, which goes before the widgets.
    list_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

void MainWindow::BuildControls() {
    const Look& look = LookOf(profile_);
    const int W = width();
    const int H = height();
    const int C = CaptionStrip::HeightFor(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QString labelText = QStringLiteral("Output Folder:");
    const int T = fontMetrics().height();
    const int rowTop = H - T - 45;

    caption_ = new CaptionStrip(look.productTitle, ProgramIconImage(look.colourA, 16), look.colourA,
                                look.colourB, this);
    caption_->setGeometry(0, 0, W, C);
    connect(caption_, &CaptionStrip::commandPosted, this, &MainWindow::Execute,
            Qt::QueuedConnection);

    bar_ = new ImageButtonBar(look.colourA, this);
    bar_->setGeometry(5, C, W - 10, 32);
    const QImage strip = ButtonImageStrip();
    for (int i = 0; i < kButtonImageCount; ++i) {
        const int id = kBarCommands[i];
        bar_->AddButton(id, strip.copy(i * kButtonImageSize, 0, kButtonImageSize, kButtonImageSize),
                        QString::fromLatin1(TextOf(id).tooltip));
    }
    connect(bar_, &ImageButtonBar::commandPosted, this, &MainWindow::Execute,
            Qt::QueuedConnection);

    list_ = new FileListView(look.colourB, this);
    list_->setGeometry(5, C + 35, W - 10, rowTop - 5 - (C + 35));
    model_ = new FileListModel(*batch_, this);
    list_->setModel(model_);
    list_->SizeColumns();
    connect(list_, &FileListView::pathsDropped, this, &MainWindow::AddPaths);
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
    const int fieldLeft = 5 + labelWidth + 5 + 5;
    folderField_->setGeometry(fieldLeft, rowTop, W - 120 - fieldLeft, H - 40 - rowTop);
    QPalette fieldPal = folderField_->palette();
    fieldPal.setColor(QPalette::Base, look.colourA);
    folderField_->setPalette(fieldPal);
    folderField_->setText(QString::fromStdString(settings_.outputFolder));

    auto* browse = new BrowseButton(look.colourA, this);
    browse->setGeometry(W - 120 + 5, rowTop, 100, H - 40 - rowTop);
    browse->setToolTip(QStringLiteral("Select output folder"));
    connect(browse, &QAbstractButton::clicked, this, [this] { Execute(ID_BROWSE_OUTPUT); });
    browse_ = browse;

    status_ = new StatusLine(look.colourA, this);
    status_->setGeometry(2, H - 32, W - 4, 30);
}

void MainWindow::BuildMenu() {
    menu_ = new QMenu(this);
    auto add = [this](QMenu* m, int id) {
        QAction* a = m->addAction(QString::fromLatin1(TextOf(id).menu));
        connect(a, &QAction::triggered, this, [this, id] { Execute(id); });
        menuActions_[id] = a;
    };
    QMenu* file = menu_->addMenu(QStringLiteral("File"));
    add(file, ID_FILE_ADD);
    add(file, ID_FILE_PASTE);
    file->addSeparator();
    add(file, ID_FILE_MOVEUP);
    add(file, ID_FILE_MOVEDOWN);
    file->addSeparator();
    add(file, ID_FILE_DELETE);
    add(file, ID_FILE_CLEARALL);
    file->addSeparator();
    add(file, ID_APP_EXIT);
    QMenu* convert = menu_->addMenu(QStringLiteral("Convert"));
    add(convert, ID_CONVERT_START);
    add(convert, ID_CONVERT_CANCEL);
    add(convert, ID_CONVERT_PAUSE);
    menuActions_[ID_CONVERT_PAUSE]->setCheckable(true);
    convert->addSeparator();
    add(convert, ID_CONVERT_OPTIONS);
    QMenu* help = menu_->addMenu(QStringLiteral("Help"));
    add(help, ID_HELP_CONTENTS);
    add(help, ID_HELP_WEBSITE);
    add(help, ID_HELP_ABOUT);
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
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, cmd = id] { Execute(cmd); });
    }
}

QAction* MainWindow::Action(int command) const {
    auto it = menuActions_.find(command);
    return it == menuActions_.end() ? nullptr : it->second;
}

bool MainWindow::CommandEnabled(int command) const {
    auto it = states_.find(command);
    return it == states_.end() || it->second;
}

void MainWindow::UpdateCommandStates() {
    CommandInputs in;
    in.rowCount = model_ ? model_->rowCount() : 0;
    in.focusedRow = list_ ? list_->FocusedRow() : -1;
    in.clipboardHasFiles = ClipboardHasFiles();
    in.busy = Busy();
    in.converting = batch_->busy();
    states_ = ComputeCommandStates(in);
    if (QAction* pause = Action(ID_CONVERT_PAUSE)) pause->setChecked(batch_->paused());
    for (const auto& [id, enabled] : states_) {
        bar_->SetButtonEnabled(id, enabled);
        if (QAction* a = Action(id)) a->setEnabled(enabled);
    }
}

QPoint MainWindow::MenuPosition() const {
    const QRect button = bar_->ButtonRect(ID_MENU_POPUP);
    const QPoint at = bar_->mapToGlobal(QPoint(button.left(), bar_->height()));
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
    return KeepOnScreens(at, screens);
}

void MainWindow::Execute(int command) {
    switch (command) {
        case ID_FILE_ADD: {
            const QStringList files = prompts_->ChooseInputFiles(this);
            std::vector<std::string> paths;
            for (const QString& f : files) paths.push_back(f.toStdString());
            model_->AddFiles(paths);
            break;
        }
        case ID_FILE_PASTE: Paste(); break;
        case ID_FILE_MOVEUP: MoveFocused(-1); break;
        case ID_FILE_MOVEDOWN: MoveFocused(+1); break;
        case ID_FILE_DELETE: DeleteSelected(); break;
        case ID_FILE_CLEARALL: ClearAll(); break;
        case ID_APP_EXIT:
        case SC_CLOSE: close(); break;
        case SC_MINIMIZE: showMinimized(); break;
        case ID_CONVERT_START:
            if (!Busy()) {
                batch_->Start();
                timeLeft_->BatchStarted();
            }
            break;
        case ID_CONVERT_PAUSE: TogglePause(); break;
        case ID_CONVERT_CANCEL:
            batch_->Cancel();
            actions_->Cancel();
            break;
        case ID_CONVERT_OPTIONS:
            if (auto edited = prompts_->EditSettings(this, settings_)) {
                settings::ConversionSettings s = *edited;
                s.outputFolder = settings_.outputFolder;
                s.pspDrive = settings_.pspDrive;
                s.pspDrivePath = settings_.pspDrivePath;
                ApplySettings(s);
                Save();
            }
            break;
        case ID_HELP_CONTENTS: prompts_->OpenUrl(help_.Contents()); break;
        case ID_HELP_WEBSITE: prompts_->OpenUrl(help_.About()); break;
        case ID_HELP_ABOUT: prompts_->ShowAbout(this); break;
        case ID_MENU_POPUP: menu_->popup(MenuPosition()); break;
        case ID_BROWSE_OUTPUT: BrowseOutput(); break;
        default: break;
    }
    UpdateCommandStates();
}

void MainWindow::ShowRowText(const QString& text) {
    // The texts start with the count "(n/m)"; the row's name follows it.
    const auto& rows = batch_->rows();
    const size_t p = batch_->currentRow();
    if (p < rows.size()) {
        const qsizetype after = text.indexOf(QLatin1Char(')')) + 1;
        for (const std::string* name : {&rows[p].inputName, &rows[p].outputName}) {
            const QString n = QString::fromStdString(*name);
            const qsizetype at = n.isEmpty() ? -1 : text.indexOf(n, after);
            if (at >= 0) {
                status_->SetText(text, at, n.size());
                return;
            }
        }
    }
    status_->SetText(text);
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
    if (f < 0 || g < 0 || g >= model_->rowCount() || Busy()) return;
    QItemSelectionModel* sel = list_->selectionModel();
    const bool fSelected = sel->isRowSelected(f, {});
    const bool gSelected = sel->isRowSelected(g, {});
    if (!model_->SwapRows(f, g)) return;
    auto select = [&](int row, bool on) {
        const QItemSelection rowSel(model_->index(row, 0), model_->index(row, 2));
        sel->select(rowSel, on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    };
    select(f, gSelected);
    select(g, fSelected);
    sel->setCurrentIndex(model_->index(g, 0), QItemSelectionModel::NoUpdate);
    list_->setFocus();
    list_->scrollTo(model_->index(g, 0));
}

void MainWindow::DeleteSelected() {
    if (Busy()) return;
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        ClearAll();
        return;
    }
    std::vector<int> positions;
    for (const QModelIndex& i : rows) positions.push_back(i.row());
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
    if (chosen.isEmpty()) return;
    settings::ConversionSettings s = settings_;
    s.outputFolder = settings::WithTrailingSlash(chosen.toStdString());
    folderField_->setText(QString::fromStdString(s.outputFolder));
    settings::PrepareOutputFolder(profile_, s.outputFolder);
    ApplySettings(s);
    Save();
}

void MainWindow::ApplySettings(const settings::ConversionSettings& s) {
    settings_ = s;
    batch_->SetSettings(settings_);
}

void MainWindow::Save() {
    if (!settingsFile_.empty()) settings::SaveSettings(profile_, settingsFile_, settings_);
}

std::vector<engine::FileListEntry> MainWindow::ConvertedRows() const {
    std::vector<engine::FileListEntry> out;
    for (const engine::FileListEntry& row : batch_->rows()) {
        const QString status = QString::fromStdString(row.status);
        if (!status.isEmpty() &&
            status.compare(QString::fromLatin1(engine::kStatusFailed.data(),
                                               static_cast<qsizetype>(engine::kStatusFailed.size())),
                           Qt::CaseInsensitive) != 0)
            out.push_back(row);
    }
    return out;
}

QStringList MainWindow::FailureLines() const {
    QStringList lines;
    for (const engine::FileListEntry& row : batch_->rows())
        if (row.status == engine::kStatusFailed)
            lines << QString::fromStdString(row.inputName + (row.failure.empty() ? "" : ": " + row.failure));
    return lines;
}

void MainWindow::TogglePause() {
    batch_->SetPaused(!batch_->paused());
    timeLeft_->Refresh();
}

void MainWindow::OnBatchEnded(const engine::BatchEnd& end) {
    UpdateCommandStates();
    timeLeft_->BatchEnded();
    if (closing_) {
        close();
        return;
    }
    status_->SetText(BatchEndStatusText(end));
    if (notifier_) notifier_->Notify(BatchEndNoticeText(end));
    using Kind = engine::BatchEnd::Kind;
    if (end.kind == Kind::Canceled) return;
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
    if (!batch_->busy()) {
        close();
        return;
    }
    if (!closing_) StopThenClose();
}

void MainWindow::StopThenClose() {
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
    e->ignore();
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
