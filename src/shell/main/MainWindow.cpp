/*
 * Builds the main window as a toolbar over a splitter holding the class tree, the student list and
 * a stats side bar, with floating buttons placed by hand over them. Files open through store_;
 * every outcome, including new files and backups, is routed through afterOpen, which rebuilds or
 * empties the views. applyVisibility decides what is shown from whether a file, classes and a
 * student table exist and from the gui flags in settings_. startUp must follow construction: it
 * starts the version timer, loads the ini and then shows the welcome window or opens a named file.
 * closeEvent saves settings and data unless store_.noSave() is set.
 */
#include "shell/main/MainWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "shell/FeatureWindows.h"
#include "shell/FrozenTableView.h"
#include "shell/ShellWidgets.h"
#include "taskstore/Recovery.h"
#include "shell/main/ClassTree.h"
#include "shell/main/ClassTreeRules.h"
#include "shell/main/StudentList.h"
#include "shell/main/VersionCheck.h"
#include "shell/main/WelcomeWindow.h"
#include "shell/stats/StatsSideBar.h"

namespace qhfb {

namespace {
// How long the status bar keeps saying what was done, before the contact line returns.
constexpr int kToldMs = 60000;
const QString kOpenFilter = QStringLiteral("分班数据文件(*.qhfb)|*.qhfb");
const QString kNewFilter = QStringLiteral("青禾分班数据文件(*.qhfb)|*.qhfb");
const QString kNewTitle = QStringLiteral("新建分班文件");
const QString kOpenTitle = QStringLiteral("打开分班数据库文件");
const QString kBackupTitle = QStringLiteral("数据备份另存为...");
const QString kNewVersionTitle = QStringLiteral("发现新版本");
const QString kNewVersionText = QStringLiteral("有新版本可以更新，是否下载更新包？");
const QString kRecentItem = QStringLiteral("actionRecentFile");
const QString kContact = QStringLiteral("青禾分班  中小学均衡分班  技术支持：请访问产品主页（点击此处）");
constexpr int kMaxRecentItems = 10;
constexpr int kLeftWidth = 233;
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 500;
// The timer's first visible tick starts the fetcher; each later tick only polls it.
constexpr int kVersionIntervalMs = 9000;
}  // namespace

// Each hook is a plain callable. MainWindow checks a hook before calling it, so an empty hook
// turns the action into nothing.
DesktopHooks DesktopHooks::system() {
    DesktopHooks h;
    h.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    h.showInFileManager = [](const QString& path) {
#ifdef Q_OS_WIN
        QProcess::startDetached(QStringLiteral("explorer.exe"),
                                {QStringLiteral("/select,") + QDir::toNativeSeparators(path)});
#else
        // Freedesktop file managers select the file when asked over D-Bus; otherwise open its folder.
        const bool asked = QProcess::startDetached(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--dest=org.freedesktop.FileManager1"),
             QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
             QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
             QStringLiteral("array:string:") + QUrl::fromLocalFile(path).toString(),
             QStringLiteral("string:")});
        // asked only says the dbus-send process started. A file manager that ignores the call
        // falls through to nothing, not to opening the folder.
        if (!asked) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
    };
    return h;
}

MainWindow::MainWindow(Prompts& prompts, const QString& programDir, QWidget* parent)
    : QMainWindow(parent),
      prompts_(prompts),
      programDir_(programDir),
      store_(programDir),
      desktop_(DesktopHooks::system()) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kAppTitle);
    // The smallest window in which nothing overlaps or is cut; the list's toolbar wraps above it.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The first size fits a small screen too (a 1024 x 768 projector, a netbook).
    resize(fittedToScreen(this, QSize(1180, 720)));
    // Cleared here so a normal close saves. Failed opens set it again to skip saving.
    store_.setNoSave(false);
    buildToolbar();
    buildCentre();

    contactLabel_ = new QLabel(kContact + QStringLiteral("    版本：") + kVersion, this);
    contactLabel_->setObjectName(QStringLiteral("contactLabel"));
    contactLabel_->setCursor(Qt::PointingHandCursor);
    contactLabel_->installEventFilter(this);
    statusBar()->addWidget(contactLabel_, 1);

    welcome_ = new WelcomeWindow(this);
    // The filler runs whenever the welcome window builds its menu, so the recent entries reflect
    // the list at that moment.
    welcome_->setMenuFiller([this](QMenu* menu) {
        QAction* browse = menu->addAction(QStringLiteral("浏览..."));
        browse->setObjectName(QStringLiteral("actionOpenTask"));
        connect(browse, &QAction::triggered, this, &MainWindow::openTaskFile);
        menu->addSeparator();
        addRecentItems(menu);
    });
    connect(welcome_, &WelcomeWindow::newRequested, this, &MainWindow::newTaskFile);
    // 继续上次数据 opens recent entry 0 like any open: a failure is told and the welcome window stays.
    connect(welcome_, &WelcomeWindow::continueRequested, this, [this] {
        const QString last = store_.recentFiles().entry(0);
        if (!last.isEmpty()) openTask(last);
    });
    // finished fires on accept too. afterOpen accepts only after a successful open, which is
    // expected to leave fileOpened() true so the program stays up.
    connect(welcome_, &QDialog::finished, this, [this] {
        // Closing the welcome window without an open ends the program.
        if (!store_.fileOpened()) close();
    });

    versionTimer_ = new QTimer(this);
    versionTimer_->setInterval(kVersionIntervalMs);
    connect(versionTimer_, &QTimer::timeout, this, &MainWindow::versionTick);

    attachDivisionWindows(*this);
    attachPresetWindows(*this);
    attachStatsWindows(*this);
    attachImportWindows(*this);
    applyVisibility();
}

MainWindow::~MainWindow() {
    // A started fetcher is waited on before the unique_ptr destroys it.
    if (fetcher_) fetcher_->wait();
}

QString MainWindow::iniPath() const { return iniPathFor(programDir_); }

// showMessage hides the permanent contact label until kToldMs has passed.
void MainWindow::tell(const QString& text) { statusBar()->showMessage(text, kToldMs); }

void MainWindow::showInFileManager(const QString& path) {
    if (desktop_.showInFileManager) desktop_.showInFileManager(path);
}

// Writes the same data as closeEvent; the bool is saveIni's result.
bool MainWindow::saveSettings() { return saveIni(iniPath(), programDir_, settings_, store_.recentFiles()); }

void MainWindow::buildToolbar() {
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setStyleSheet(QStringLiteral(
        "#toolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7fafd, stop:1 #e3ebf4); "
        "border-bottom: 1px solid #c3cfdc; }"
        "QToolButton { border: none; padding: 3px 5px; color: #23405f; }"
        "QToolButton:hover { background: #d6e5f5; border-radius: 4px; }"
        "QToolButton:disabled { color: #9aa6b3; }"));
    auto* h = new QHBoxLayout(toolbar_);
    h->setContentsMargins(6, 2, 6, 2);
    h->setSpacing(2);
    // The tooltip falls back to the button text when no hint is given.
    auto button = [&](const char* name, const QString& text, Glyph glyph, const QString& hint) {
        auto* b = new QToolButton(toolbar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint.isEmpty() ? text : hint);
        b->setIcon(glyphIcon(glyph, QColor(0x2a, 0x63, 0xa3), 32));
        b->setIconSize(QSize(28, 28));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        return b;
    };
    taskButton_ =
        button("taskButton", QStringLiteral("任务管理"), Glyph::Task, QStringLiteral("选择分班任务数据文件"));
    presetButton_ = button("presetButton", QStringLiteral("预设"), Glyph::Preset, QString());
    divideButton_ = button("divideButton", QStringLiteral("自动分班"), Glyph::Divide, QString());
    itemsButton_ = button("itemsButton", QStringLiteral("项目设置"), Glyph::Items, QString());
    helpButton_ = button("helpButton", QStringLiteral("帮助"), Glyph::Help, QString());
    batchModifyButton_ =
        button("batchModifyButton", QStringLiteral("批量修改导入"), Glyph::BatchEdit, QString());
    importClassesButton_ = button("importClassesButton", QStringLiteral("导入班级"), Glyph::ImportClass,
                                  QStringLiteral("从Excel表导入班级"));
    importStudentsButton_ = button("importStudentsButton", QStringLiteral("导入学生"), Glyph::ImportStudent,
                                   QStringLiteral("从Excel表导入学生"));
    // The task and main commands sit left and the import commands sit right, pushed apart by the
    // stretch.
    for (QToolButton* b : {taskButton_, presetButton_, divideButton_, itemsButton_, helpButton_})
        h->addWidget(b);
    h->addStretch(1);
    for (QToolButton* b : {batchModifyButton_, importClassesButton_, importStudentsButton_}) h->addWidget(b);
    versionLabel_ = new QLabel(QStringLiteral("版本：") + kVersion, toolbar_);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setStyleSheet(QStringLiteral("color: #6a7f96; padding: 0 8px;"));
    h->addWidget(versionLabel_);
    displayOptionsButton_ = new QToolButton(toolbar_);
    displayOptionsButton_->setObjectName(QStringLiteral("displayOptionsButton"));
    displayOptionsButton_->setToolTip(QStringLiteral("界面显示"));
    displayOptionsButton_->setIcon(glyphIcon(Glyph::Options, QColor(0x55, 0x6b, 0x82), 32));
    displayOptionsButton_->setIconSize(QSize(24, 24));
    h->addWidget(displayOptionsButton_);

    // The commands whose windows belong to other features stay disabled until they are connected.
    for (QToolButton* b : {presetButton_, divideButton_, itemsButton_, batchModifyButton_,
                           importClassesButton_, importStudentsButton_, displayOptionsButton_})
        b->setEnabled(false);
    connect(taskButton_, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildTaskMenu();
        // Pops up under the button's bottom-left corner. The menu is rebuilt on each click so the
        // backup item and recent entries are current.
        menu->popup(taskButton_->mapToGlobal(QPoint(0, taskButton_->height())));
    });
    connect(helpButton_, &QToolButton::clicked, this, [this] { openUrlPath(kHelpPath); });
}

void MainWindow::buildCentre() {
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(toolbar_);

    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setChildrenCollapsible(true);
    splitter_->setHandleWidth(4);

    leftPanel_ = new QWidget(splitter_);
    leftPanel_->setObjectName(QStringLiteral("leftPanel"));
    auto* lv = new QVBoxLayout(leftPanel_);
    lv->setContentsMargins(0, 0, 0, 0);
    tree_ = new ClassTree(store_, ws_, prompts_, leftPanel_);
    lv->addWidget(tree_);
    // This button and the one below are children of the panels but in no layout, so placeOverlays
    // centres them. The panels' event filters catch resizes for that.
    bigImportClassesButton_ = new QPushButton(QStringLiteral("导入班级"), leftPanel_);
    bigImportClassesButton_->setObjectName(QStringLiteral("bigImportClassesButton"));
    bigImportClassesButton_->setToolTip(QStringLiteral("从Excel表导入班级"));
    bigImportClassesButton_->setIcon(glyphIcon(Glyph::ImportClass, QColor(0x2a, 0x63, 0xa3), 48));
    bigImportClassesButton_->setIconSize(QSize(40, 40));
    bigImportClassesButton_->setFixedSize(150, 70);
    bigImportClassesButton_->setEnabled(false);
    leftPanel_->installEventFilter(this);

    centrePanel_ = new QWidget(splitter_);
    centrePanel_->setObjectName(QStringLiteral("centrePanel"));
    auto* cv = new QVBoxLayout(centrePanel_);
    cv->setContentsMargins(0, 0, 0, 0);
    list_ = new StudentList(store_, settings_, prompts_, centrePanel_);
    cv->addWidget(list_);
    bigImportStudentsButton_ = new QPushButton(QStringLiteral("导入学生"), centrePanel_);
    bigImportStudentsButton_->setObjectName(QStringLiteral("bigImportStudentsButton"));
    bigImportStudentsButton_->setToolTip(QStringLiteral("从Excel表导入学生"));
    bigImportStudentsButton_->setIcon(glyphIcon(Glyph::ImportStudent, QColor(0x2a, 0x63, 0xa3), 48));
    bigImportStudentsButton_->setIconSize(QSize(40, 40));
    bigImportStudentsButton_->setFixedSize(150, 70);
    bigImportStudentsButton_->setEnabled(false);
    centrePanel_->installEventFilter(this);

    sideBar_ = new StatsSideBar(store_, ws_, splitter_);
    splitter_->addWidget(leftPanel_);
    splitter_->addWidget(centrePanel_);
    splitter_->addWidget(sideBar_);
    // Only the centre list takes extra width, and it alone cannot be collapsed; the tree and side
    // bar keep their sizes.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setCollapsible(1, false);
    splitter_->setSizes({kLeftWidth, 700, 247});
    v->addWidget(splitter_, 1);
    setCentralWidget(central);

    // Floats over the splitter outside any layout; placeOverlays keeps it on the tree's right
    // edge.
    collapseButton_ = new QToolButton(central);
    collapseButton_->setObjectName(QStringLiteral("collapseButton"));
    collapseButton_->setFixedSize(12, 27);
    collapseButton_->setText(QStringLiteral("◀"));
    collapseButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #b9c9da; background: #e8eef5; font-size: 8px; "
                       "padding: 0; } QToolButton:hover { background: #cfe0f2; }"));
    connect(collapseButton_, &QToolButton::clicked, this, &MainWindow::toggleLeftPanel);
    connect(splitter_, &QSplitter::splitterMoved, this, &MainWindow::placeOverlays);

    connect(tree_, &ClassTree::nodeSelected, this, &MainWindow::reshowDb);
    connect(tree_, &ClassTree::gradeRenamed, this, &MainWindow::reshowDb);
    // A changed tree can make classes appear or vanish, so the facts are refreshed before
    // visibility is worked out again.
    connect(tree_, &ClassTree::structureChanged, this, [this] {
        store_.refreshFacts();
        applyVisibility();
    });
    connect(list_, &StudentList::rebuildRequested, this, [this] { reshowDb(selectedNode()); });
}

bool MainWindow::leftPanelCollapsed() const { return splitter_->sizes().value(0) == 0; }

void MainWindow::toggleLeftPanel() {
    QList<int> sizes = splitter_->sizes();
    // Only the tree and the list trade width, so the side bar stays as it is.
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.value(0) > 0) {
        sizes[0] = 0;
        sizes[1] = total;
    } else {
        sizes[0] = kLeftWidth;
        // Worked example: sizes {0, 933} reopen as {233, 700}. With a total of only 250 the list
        // asks for 100, and the splitter settles the excess.
        sizes[1] = std::max(total - kLeftWidth, 100);
    }
    splitter_->setSizes(sizes);
    placeOverlays();
}

void MainWindow::placeOverlays() {
    // Called on resizes and splitter moves; it does nothing until buildCentre has created the
    // button.
    if (!collapseButton_) return;
    const bool collapsed = leftPanelCollapsed();
    collapseButton_->setText(collapsed ? QStringLiteral("▶") : QStringLiteral("◀"));
    const int leftWidth = splitter_->sizes().value(0);
    // The button's left edge sits one pixel inside the tree's right edge, or at the splitter's
    // edge when collapsed. Its bottom is at mid-height: with y 40 and height 600 it goes to 313.
    collapseButton_->move(splitter_->x() + std::max(leftWidth - 1, 0),
                          splitter_->y() + splitter_->height() / 2 - 27);
    collapseButton_->raise();
    bigImportClassesButton_->move((leftPanel_->width() - bigImportClassesButton_->width()) / 2,
                                  (leftPanel_->height() - bigImportClassesButton_->height()) / 2);
    bigImportStudentsButton_->move((centrePanel_->width() - bigImportStudentsButton_->width()) / 2,
                                   (centrePanel_->height() - bigImportStudentsButton_->height()) / 2);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeOverlays();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == leftPanel_ || watched == centrePanel_) && event->type() == QEvent::Resize)
        placeOverlays();
    if (watched == contactLabel_ && event->type() == QEvent::MouseButtonRelease) openUrlPath(kProductPath);
    // The base filter still runs, so the panels and label keep handling their events.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::startUp(const QStringList& arguments) {
    versionTimer_->start();
    // Settings and the recent list are loaded before the light switch and visibility, which both
    // read them.
    loadIni(iniPath(), programDir_, settings_, store_.recentFiles());
    list_->updateLightSwitch();
    applyVisibility();
    placeOverlays();
    if (!arguments.isEmpty() && QFileInfo(arguments.first()).isFile()) {
        // A file named on the command line opens without the welcome window, whatever the outcome.
        openTask(arguments.first());
        return;
    }
    const QString last = store_.recentFiles().entry(0);
    // 继续上次数据 is offered only when the last recent entry still exists as a file.
    welcome_->setContinueLayout(!last.isEmpty() && QFileInfo(last).isFile(), last);
    // Cleared so closing the welcome window without an open ends the program.
    store_.clearFileOpened();
    welcome_->show();
}

bool MainWindow::openTask(const QString& path) {
    const OpenResult r = store_.loadDataFile(path);
    if (r.status == OpenResult::Status::Damaged) {
        // The damaged file stays as it was; what it still holds may go into a new file, opened then.
        const QString saved = tellDamagedFile(r, prompts_, QDir::tempPath());
        if (!saved.isEmpty()) return openTask(saved);
    } else if (!r.message.isEmpty()) {
        prompts_.message(r.message);
    }
    afterOpen(r);
    // True only when the load succeeded and a file is open; a salvaged copy returns its own open's
    // result.
    return r.ok() && store_.isOpen();
}

bool MainWindow::reopenTask(int kind, int id) {
    // The list is switched back to in-school students before the open.
    list_->showStudentsInSchool();
    const QString path = store_.recentFiles().entry(0);
    store_.closeData();
    if (!openTask(path)) return false;
    // The tree was rebuilt by the open, so the node is found again by kind and id. A node that no
    // longer exists leaves the default selection, and the call still returns true.
    const int i = tree_->indexOf(kind, id);
    if (i >= 0) tree_->selectNode(i);
    return true;
}

void MainWindow::afterOpen(const OpenResult& result) {
    // For these failures an already open file is kept. Other failures, or these with nothing open,
    // go on to empty the views.
    if (result.status == OpenResult::Status::NotTaskFile || result.status == OpenResult::Status::NotFound ||
        result.status == OpenResult::Status::Damaged) {
        if (store_.isOpen()) return;  // the file open before stays open, its views as they are
    }
    if (result.ok()) {
        try {
            setWindowTitle(kAppTitle + QStringLiteral("   (") + QDir::toNativeSeparators(result.path) + QLatin1Char(')'));
            Database& db = store_.db();
            // The tree is rebuilt first because reshowDb takes its scope from the tree. Column
            // widths are loaded before the list is filled.
            tree_->rebuild();
            ws_.loadStuData(db);
            if (store_.hasStudentTable()) {
                list_->loadColWidth();
                reshowDb(0);
                ws_.loadStuTeshu(db);
            } else {
                list_->clear();
                sideBar_->clear();
            }
            applyVisibility();
            // Accepting emits finished, which closes the program only when no file counts as
            // opened.
            if (welcome_->isVisible()) welcome_->accept();
            if (store_.hasClasses() && tree_->nodeCount() > 0) tree_->selectNode(0);
            return;
        } catch (const std::exception&) {
            // The file opened but its tables cannot be read: the same refusal as a failed open.
            store_.closeData();
            // Nothing is open, so closing must not write settings or data.
            store_.setNoSave(true);
            prompts_.message(msg::kOpenFailed);
        }
    }
    // Nothing is open any more: empty views.
    setWindowTitle(kAppTitle);
    tree_->rebuild();
    list_->clear();
    sideBar_->clear();
    applyVisibility();
}

void MainWindow::reshowDbAndGoStuid() {
    FrozenTableView* view = list_->view();
    // The scroll position and current student are kept by stuId, because rows are rebuilt. If the
    // student is gone (row -1), only the scroll position comes back.
    const int firstVisible = view->verticalScrollBar()->value();
    const int stuId = list_->model()->stuId(list_->currentRow());
    reshowDb(selectedNode());
    const int row = list_->model()->rowOfStudent(stuId);
    if (row >= 0) list_->setCurrentRow(row);
    view->verticalScrollBar()->setValue(firstVisible);
}

int MainWindow::selectedNode() const {
    const int i = tree_->selectedIndex();
    // With no selection, node 0 is used, the same fallback as reopenTask and afterOpen.
    return i < 0 ? 0 : i;
}

void MainWindow::reshowDb(int index) {
    ListScope scope;
    // With no file or no classes a default ListScope is used.
    if (store_.isOpen() && store_.hasClasses()) scope = tree_->scopeOf(index);
    list_->rebuild(scope);
    sideBar_->refresh(scope.kind, scope.id);
    // The tree's undivided counts follow whether the list now shows deleted students.
    tree_->reShowWeiFenBanStuNum(list_->deletedScope());
}

void MainWindow::applyVisibility() {
    const bool open = store_.isOpen();
    const bool classes = open && store_.hasClasses();
    const bool students = open && store_.hasStudentTable();
    const Settings& s = settings_;
    tree_->tree()->setVisible(classes);
    tree_->findPanel()->setVisible(classes);
    tree_->buttonPanel()->setVisible(classes);
    // The large import buttons appear only while a file is open but lacks classes, or lacks a
    // student table; the toolbar copies appear once they exist.
    bigImportClassesButton_->setVisible(open && !classes);
    importClassesButton_->setVisible(classes && s.guiInput);
    list_->setVisible(students);
    list_->toolbar()->setVisible(students);
    bigImportStudentsButton_->setVisible(open && !students);
    importStudentsButton_->setVisible(students && s.guiInput);
    presetButton_->setVisible(students && s.guiYuse);
    divideButton_->setVisible(students && s.guiFenban);
    itemsButton_->setVisible(students && s.guiField);
    batchModifyButton_->setVisible(students && s.guiInput);
    sideBar_->setVisible(students && s.guiRight);
    list_->updateLightSwitch();
    displayOptionsButton_->setVisible(students);
    placeOverlays();
}

bool MainWindow::refuseUnnamed() {
    if (!tree_->haveNoName()) return false;
    prompts_.message(treerules::kHaveNoName);
    return true;
}

void MainWindow::addRecentItems(QMenu* menu) {
    const RecentFiles& recent = store_.recentFiles();
    // At most kMaxRecentItems entries, stopping at the first empty one. Missing files stay listed
    // but disabled, and entry 0 is the default only if it exists.
    for (int n = 0; n < kMaxRecentItems && n < recent.size(); ++n) {
        const QString path = recent.entry(n);
        if (path.isEmpty()) break;
        QAction* a = menu->addAction(QDir::toNativeSeparators(path));
        a->setObjectName(kRecentItem + QString::number(n));
        const bool exists = QFileInfo(path).isFile();
        a->setEnabled(exists);
        if (n == 0 && exists) menu->setDefaultAction(a);
        // Only n is captured, so the path is read again when the item is triggered.
        connect(a, &QAction::triggered, this, [this, n] { openRecentFile(n); });
    }
}

QMenu* MainWindow::buildTaskMenu() {
    // One menu is reused under a fixed object name, so repeated clicks do not pile up menus;
    // clear() drops the previous actions.
    auto* menu = findChild<QMenu*>(QStringLiteral("taskMenu"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("taskMenu"));
    }
    menu->clear();
    const struct {
        const char* name;
        const char* text;
        void (MainWindow::*slot)();
    } items[] = {{"actionNewTask", "新建", &MainWindow::newTaskFile},
                 {"actionOpenTask", "打开...", &MainWindow::openTaskFile},
                 {"actionBackUpTask", "数据备份...", &MainWindow::backUpTaskFile}};
    for (const auto& it : items) {
        QAction* a = menu->addAction(QString::fromUtf8(it.text));
        a->setObjectName(QString::fromLatin1(it.name));
        connect(a, &QAction::triggered, this, it.slot);
    }
    // Index 2 is the backup item because the three fixed items are added in the order of items[]
    // before anything else.
    menu->actions().at(2)->setEnabled(store_.isOpen());
    menu->addSeparator();
    addRecentItems(menu);
    return menu;
}

void MainWindow::openRecentFile(int n) {
    const QString path = store_.recentFiles().entry(n);
    if (path.isEmpty()) return;
    const bool welcomeShowing = welcome_->isVisible();
    // From the main window, any entry but 0 opens. From the welcome window, every entry opens,
    // entry 0 included.
    if (n > 0 || welcomeShowing) {
        list_->showStudentsInSchool();
        if (!openTask(path)) {
            // A recent file that fails to open ends the program without saving the settings.
            store_.setNoSave(true);
            if (welcome_->isVisible()) welcome_->reject();
            close();
        }
        return;
    }
    // Entry 0 is the file already open: show it in the file manager instead.
    if (desktop_.showInFileManager) desktop_.showInFileManager(path);
}

namespace {
QString proposedPath(const RecentFiles& recent) {
    const QString name = taskfile::proposedFileName(QDateTime::currentDateTime());
    const QString last = recent.entry(0);
    // The new file goes next to the most recent file, or in the home folder when the list is
    // empty.
    const QString folder = last.isEmpty() ? QDir::homePath() : QFileInfo(last).absolutePath();
    return QDir(folder).filePath(name);
}
}  // namespace

void MainWindow::newTaskFile() {
    const QString chosen = prompts_.saveFileName(kNewTitle, kNewFilter, proposedPath(store_.recentFiles()));
    if (chosen.isEmpty()) return;
    const NewFileResult r = store_.newDataFile(chosen);
    if (!r.message.isEmpty()) prompts_.message(r.message);
    // An overwrite refusal returns after showing the message, before afterOpen is reached.
    if (r.message == msg::kNoOverwrite) return;  // nothing was touched
    // The new file could not be made: the file open before is still open, its views as they are.
    if (!r.ok && r.path.isEmpty() && store_.isOpen()) return;
    OpenResult o;
    // The result is turned into an OpenResult so afterOpen shows the new file, or empties the
    // views when it failed.
    o.status = r.ok ? OpenResult::Status::Opened : OpenResult::Status::Failed;
    o.path = r.path;
    afterOpen(o);
}

void MainWindow::openTaskFile() {
    const QString chosen = prompts_.openFileName(kOpenTitle, kOpenFilter, QString());
    // The list is switched back to in-school students only once a real file was chosen.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile()) return;
    list_->showStudentsInSchool();
    openTask(chosen);
}

void MainWindow::backUpTaskFile() {
    if (!store_.isOpen()) return;
    const QString chosen =
        prompts_.saveFileName(kBackupTitle, kOpenFilter, proposedPath(store_.recentFiles()));
    if (chosen.isEmpty()) return;
    // A pending cell edit is committed first so the copy holds it.
    list_->commitEdit();
    // Captured before the copy, because the views are reopened against this path afterwards.
    const QString current = store_.currentPath();
    const NewFileResult r = store_.backDataFile(chosen);
    if (r.message == msg::kNoOverwrite) {
        prompts_.message(r.message);
        return;
    }
    // The task file was closed for the copy and opened again: every view is rebuilt.
    list_->showStudentsInSchool();
    OpenResult o;
    o.status = store_.isOpen() ? OpenResult::Status::Opened : OpenResult::Status::Failed;
    o.path = current;
    afterOpen(o);
    // A message from the copy is shown only after the views are rebuilt. On success the copy is
    // shown in the file manager instead.
    if (!r.message.isEmpty()) {
        prompts_.message(r.message);
        return;
    }
    if (desktop_.showInFileManager) desktop_.showInFileManager(r.path);
}

void MainWindow::versionTick() {
    // Ticks while the window is hidden, such as behind the welcome window, do nothing.
    if (!isVisible()) return;
    if (!fetcher_) {
        fetcher_ = std::make_unique<VersionFetcher>(settings_.updateHost);
        fetcher_->start();
        return;
    }
    // A fetch that ends with an empty version leaves the timer running, and each tick checks
    // again.
    if (versionConsidered_ || !fetcher_->isDone() || fetcher_->version().isEmpty()) return;
    versionTimer_->stop();
    versionConsidered_ = true;
    const QString published = fetcher_->version();
    // Equal to kVersion means up to date: no question is asked.
    if (published == kVersion) return;
    const QString text = kNewVersionText + QStringLiteral("\n\n") + fetcher_->notes();
    // No is the default, so only an explicit Yes opens the download page.
    if (prompts_.ask(kNewVersionTitle + published, text, Prompts::Buttons::YesNo, Prompts::Answer::No) ==
        Prompts::Answer::Yes)
        openUrlPath(kDownloadPath);
}

void MainWindow::openUrlPath(const QString& path) {
    QString host = settings_.updateHost;
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    // Hosts that fail isAllowedHost, or a missing hook, open nothing.
    if (!isAllowedHost(host) || !desktop_.openUrl) return;
    desktop_.openUrl(host + path);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!store_.noSave()) {
        saveIni(iniPath(), programDir_, settings_, store_.recentFiles());
        // The pending edit is committed before closeData so it reaches the file.
        list_->commitEdit();
        store_.closeData();
    }
    versionTimer_->stop();
    if (welcome_->isVisible()) {
        // Blocked so the welcome window's finished handler does not call close() again from inside
        // this close.
        const QSignalBlocker block(welcome_);
        welcome_->reject();
    }
    event->accept();
}

}  // namespace qhfb
