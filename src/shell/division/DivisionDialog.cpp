/*
 * Drives the division window, which has a factors panel and a run panel with grade checkboxes, a
 * public-seed field and options for the full-screen show and deep balancing. prepare sets the
 * window up for one of two faces: Division shows both panels at full width, while the factors face
 * shows only the panel at a narrower width. startDivision repeats runOnce for as long as the
 * summary asks for another run. Each run divides the ticked grades on a worker thread over a copy
 * of the working set. Hooks queue captions, progress and show names back to the window thread, and
 * ThreadPrompts makes the worker wait while a prompt is answered on the window's thread.
 * Afterwards the task is reopened, the show is held for its minimum time, and the summary window
 * reports the result.
 */
#include "shell/division/DivisionDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>

#include "common/Prompts.h"
#include "division/DivisionRun.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "shell/ShellWidgets.h"
#include "shell/division/FactorsPanel.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/MainWindow.h"
#include "shell/show/ShowSettingsDialog.h"
#include "shell/show/ShowWindow.h"
#include "taskstore/Database.h"
#include "taskstore/DbFailure.h"

namespace qhfb {

namespace {
const QString kDivisionCaption = QStringLiteral("全自动分班");
const QString kFactorsCaption = QStringLiteral("信息项目设置");
const QString kStart = QStringLiteral("开始分班");
const QString kStartHint = QStringLiteral("开始自动分班");
const QString kRepeat = QStringLiteral("再排一次");
const QString kDividing = QStringLiteral(" 正在分班...");
const QString kFull = QStringLiteral("全屏※");
const QString kFullHint = QStringLiteral("全屏展示模式");
const QString kFullCheck = QStringLiteral("全屏展示分班过程");
const QString kGradesLabel = QStringLiteral("开始分班的年级：");
const QString kDeepCheck = QStringLiteral("深度均衡");
const QString kDeepHint = QStringLiteral(
    "分班完成后再在同年级各班之间一对一交换学生：先使性别、文字项目各取值、各分数项目有分的人数及其"
    "年级前10%、前20%、后10%的人数在各班之间相差不超过 "
    "1，再使各班平均分更接近；不移动有预设或同班不同班设置的学生，各班人数不变");
const QString kSelectAll = QStringLiteral("全选/全不选");
const QString kSelectAllHint = QStringLiteral("选择分班的班级");
const QString kClose = QStringLiteral("关闭");
const QString kConfirmTitle = QStringLiteral("确定开始自动分班");
const QString kConfirm = QStringLiteral("确定开始自动分班，并覆盖所选年级原来的分班结果吗？");
const QString kSeedLabel = QStringLiteral("公开随机种子：");
const QString kSeedPlaceholder = QStringLiteral("不填则随机");
const QString kSeedHint = QStringLiteral("现场公开抽取的数字（摇号、掷骰子、家长代表报数）");
const QString kSeedTip = QStringLiteral(
    "现场公开抽取的数字（摇号、掷骰子、家长代表报数）：填写后按它分班并显示在全屏展示上，"
    "同样的数据和种子分出同样的班；不填则由程序随机抽取");

// Progress bar colour (0x00BBGGRR 8961746).
const QColor kProgressColor(210, 190, 136);

constexpr int kDivisionWidth = 600, kFactorsWidth = 330, kHeight = 338;
constexpr int kStatusTop = 312;
// The pace of the names drawn on the show.
constexpr qint64 kDrawMs = 15;
// Prompts of the division's worker thread, answered on the window's thread.
class ThreadPrompts : public Prompts {
public:
    // `target` is the prompts that really show the windows, and `context` is an object living on
    // the thread that must show them.
    ThreadPrompts(Prompts& target, QObject* context) : target_(target), context_(context) {}
    void message(const QString& title, const QString& text) override {
        call([&] { target_.message(title, text); });
    }
    Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) override {
        // Plain questions are sent through askWithIcon with the question icon, so one path crosses
        // the threads.
        return askWithIcon(title, text, buttons, defaultAnswer, Icon::Question);
    }
    void messageWithIcon(const QString& title, const QString& text, Icon icon) override {
        call([&] { target_.messageWithIcon(title, text, icon); });
    }
    Answer askWithIcon(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer,
                       Icon icon) override {
        // `a` keeps defaultAnswer only if the forwarded call never runs.
        Answer a = defaultAnswer;
        call([&] { a = target_.askWithIcon(title, text, buttons, defaultAnswer, icon); });
        return a;
    }
    QString saveFileName(const QString& title, const QString& filter, const QString& proposed) override {
        QString r;
        call([&] { r = target_.saveFileName(title, filter, proposed); });
        return r;
    }
    QString openFileName(const QString& title, const QString& filter, const QString& proposed) override {
        QString r;
        call([&] { r = target_.openFileName(title, filter, proposed); });
        return r;
    }
    using Prompts::message;

private:
    // On the context's own thread f runs directly, because a blocking queued call to one's own
    // thread would deadlock. On any other thread the caller waits until f has run, which keeps the
    // references that the [&] lambdas capture valid.
    void call(const std::function<void()>& f) {
        if (QThread::currentThread() == context_->thread())
            f();
        else
            QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection);
    }
    Prompts& target_;
    QObject* context_;
};
}  // namespace

DivisionDialog::DivisionDialog(MainWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("DivisionDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    factors_ = new FactorsPanel(main_, this);
    // The lambdas read statusBar_ when the signal fires, so it only has to exist by then; it is
    // created a few lines below.
    connect(factors_, &FactorsPanel::hintShown, this,
            [this](const QString& hint) { statusBar_->showMessage(hint); });
    connect(factors_, &FactorsPanel::hintCleared, this, [this] { statusBar_->clearMessage(); });
    buildRunPanel();
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    progressBar_ = new QFrame(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setAutoFillBackground(true);
    QPalette pal = progressBar_->palette();
    pal.setColor(QPalette::Window, kProgressColor);
    progressBar_->setPalette(pal);
    progressBar_->hide();

    // The show's settings dialog saves through the main window's settings.
    show_ = new ShowWindow(main_.settings(), main_.prompts(), this);
    show_->settingsDialog()->saveSettings = [this] { main_.saveSettings(); };
    connect(show_, &ShowWindow::startRequested, this, &DivisionDialog::startDivision);
    // Closing the show clears both flags. showActive then depends only on the alwayFull setting,
    // and closeShowOpenedByRun has nothing left to close.
    connect(show_, &ShowWindow::closed, this, [this] {
        sunFull_ = false;
        showByRun_ = false;
    });
    summary_ = new SummaryWindow(main_, this);
    // runOnce calls seedSource when no seed was typed; this default draws a fresh seed.
    seedSource = [] { return SeededRandom::freshSeed(); };
    prepare(Face::Division);
}

void DivisionDialog::buildRunPanel() {
    // Buttons are not auto-default, so Enter reaches only the button made default in prepare. A
    // button with a hint is added to hints_ and watched by eventFilter, which shows the hint in
    // the status bar on hover.
    auto pushButton = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        if (!hint.isEmpty()) {
            hints_.insert(b, hint);
            b->installEventFilter(this);
        }
        return b;
    };
    startButton_ = pushButton("startButton", kStart, kStartHint);
    startButton_->setGeometry(334, 30, 160, 40);
    QFont bold = startButton_->font();
    bold.setBold(true);
    startButton_->setFont(bold);
    fullButton_ = pushButton("fullButton", kFull, kFullHint);
    fullButton_->setGeometry(502, 30, 84, 40);
    fullCheck_ = new QCheckBox(kFullCheck, this);
    fullCheck_->setObjectName(QStringLiteral("fullCheck"));
    fullCheck_->setGeometry(334, 76, 252, 24);
    gradeLabel_ = new QLabel(kGradesLabel, this);
    gradeLabel_->setGeometry(334, 106, 140, 26);
    selectAllButton_ = pushButton("selectAllButton", kSelectAll, kSelectAllHint);
    selectAllButton_->setGeometry(476, 104, 110, 28);
    gradeList_ = new QListWidget(this);
    gradeList_->setObjectName(QStringLiteral("gradeList"));
    gradeList_->setGeometry(334, 136, 252, 110);
    gradeList_->setUniformItemSizes(true);
    seedLabel_ = new QLabel(kSeedLabel, this);
    seedLabel_->setGeometry(334, 252, 104, 26);
    seedEdit_ = new QLineEdit(this);
    seedEdit_->setObjectName(QStringLiteral("seedEdit"));
    seedEdit_->setGeometry(438, 252, 148, 26);
    seedEdit_->setPlaceholderText(kSeedPlaceholder);
    seedEdit_->setToolTip(kSeedTip);
    // Up to 19 digits: every such number is a seed.
    seedEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,19}")), seedEdit_));
    seedLabel_->setBuddy(seedEdit_);
    hints_.insert(seedEdit_, kSeedHint);
    seedEdit_->installEventFilter(this);
    closeButton_ = pushButton("closeButton", kClose, QString());
    // Opt-in deeper balancing after the division; kept in fbinfo.ini.
    deepCheck_ = new QCheckBox(kDeepCheck, this);
    deepCheck_->setObjectName(QStringLiteral("deepCheck"));
    deepCheck_->setGeometry(334, 284, 160, 26);
    deepCheck_->setToolTip(kDeepHint);
    hints_.insert(deepCheck_, QStringLiteral("分班后再在各班之间交换学生，使各班更均衡"));
    deepCheck_->installEventFilter(this);

    connect(startButton_, &QPushButton::clicked, this, &DivisionDialog::startDivision);
    connect(fullButton_, &QPushButton::clicked, this, &DivisionDialog::openShow);
    // The setting is written as soon as the box is toggled, with 1 for on and 0 for off.
    connect(fullCheck_, &QCheckBox::toggled, this,
            [this](bool on) { main_.settings().alwayFull = on ? 1 : 0; });
    connect(deepCheck_, &QCheckBox::toggled, this, [this](bool on) { main_.settings().deepBalance = on; });
    connect(selectAllButton_, &QPushButton::clicked, this, &DivisionDialog::toggleAllGrades);
    // filling_ keeps reshowGrades from resetting the caption. A tick the user changes puts the
    // caption back to kStart, so the next run asks for confirmation again.
    connect(gradeList_, &QListWidget::itemChanged, this, [this] {
        if (!filling_) resetStartCaption();
    });
    connect(gradeList_, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    // Close goes through reject(), which refuses while a run is going.
    connect(closeButton_, &QPushButton::clicked, this, &DivisionDialog::reject);
}

void DivisionDialog::openAs(Face face) {
    // The window is set up for the face before it is centred and shown modally.
    prepare(face);
    centreOnScreen(this);
    exec();
}

void DivisionDialog::prepare(Face face) {
    face_ = face;
    const bool division = face == Face::Division;
    // Student data is loaded only for the Division face, and only when a task is open and has a
    // student table.
    if (division && main_.store().isOpen() && main_.store().hasStudentTable())
        guardDb(main_.prompts(), [this] { main_.workingSet().loadStuData(main_.store().db()); });
    setWindowTitle(division ? kDivisionCaption : kFactorsCaption);
    const int width = division ? kDivisionWidth : kFactorsWidth;
    setFixedSize(width, kHeight);
    // The run panel shows only in the Division face. The close button stays in both faces and
    // moves to the right edge: x = 504 at width 600 and x = 234 at width 330.
    for (QWidget* w : {static_cast<QWidget*>(startButton_), static_cast<QWidget*>(selectAllButton_),
                       static_cast<QWidget*>(gradeList_), static_cast<QWidget*>(gradeLabel_),
                       static_cast<QWidget*>(fullButton_), static_cast<QWidget*>(fullCheck_),
                       static_cast<QWidget*>(deepCheck_), static_cast<QWidget*>(seedLabel_),
                       static_cast<QWidget*>(seedEdit_)})
        w->setVisible(division);
    closeButton_->setGeometry(width - 96, 284, 88, 26);
    startButton_->setDefault(division);
    // The status bar takes the bottom 338 − 312 = 26 pixels.
    statusBar_->setGeometry(0, kStatusTop, width, kHeight - kStatusTop);
    progressBar_->hide();
    // The progress bar lies inside the status strip: top 315, height 20, width 1 and starting at x
    // = −1. runOnce widens it.
    progressBar_->setGeometry(-1, kStatusTop + 3, 1, kHeight - kStatusTop - 6);
    factors_->reshowFactors(0);
    reshowGrades();
    // Each opening starts with the kStart caption, so its first run asks for confirmation.
    startButton_->setText(kStart);
    // A public seed belongs to the event it was drawn at.
    seedEdit_->clear();
    {
        // The blockers stop the toggled handlers from running while the boxes are loaded from the
        // settings.
        const QSignalBlocker block(fullCheck_);
        fullCheck_->setChecked(main_.settings().alwayFull == 1);
    }
    {
        const QSignalBlocker block(deepCheck_);
        deepCheck_->setChecked(main_.settings().deepBalance);
    }
    // The run panel's tab order follows the factors panel's last widget, and it is set again at
    // each prepare.
    setTabOrder(factors_->lastInTabOrder(), startButton_);
    setTabOrder(startButton_, fullButton_);
    setTabOrder(fullButton_, fullCheck_);
    setTabOrder(fullCheck_, selectAllButton_);
    setTabOrder(selectAllButton_, gradeList_);
    setTabOrder(gradeList_, seedEdit_);
    setTabOrder(seedEdit_, deepCheck_);
    setTabOrder(deepCheck_, closeButton_);
}

// ---- the factor panel's, for tests and screenshots ----

AddItemDialog* DivisionDialog::addItemDialog() const { return factors_->addItemDialog(); }
QTableWidget* DivisionDialog::factorGrid() const { return factors_->factorGrid(); }
QMenu* DivisionDialog::itemMenu() const { return factors_->itemMenu(); }
int DivisionDialog::currentFactorRow() const { return factors_->currentFactorRow(); }
int DivisionDialog::currentFid() const { return factors_->currentFid(); }
void DivisionDialog::openItemMenu(const QPoint& globalPos) { factors_->openItemMenu(globalPos); }

// ---- the grade list ----

void DivisionDialog::reshowGrades() {
    // Every setCheckState below fires itemChanged; filling_ makes that handler skip the caption
    // reset.
    filling_ = true;
    gradeList_->clear();
    const WorkingSet& ws = main_.workingSet();
    // Line i stands for grade id i + 1; an id without a grade gives an empty line.
    for (int j = 1; j <= ws.jiMax; ++j) {
        // An id beyond jiName gets an empty line. Every line starts ticked.
        auto* item = new QListWidgetItem(j < static_cast<int>(ws.jiName.size()) ? ws.jiName[j] : QString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
        item->setSizeHint(QSize(0, 30));
        gradeList_->addItem(item);
    }
    filling_ = false;
}

void DivisionDialog::toggleAllGrades() {
    // If every line is ticked, all are unticked; otherwise all are ticked. An empty list leaves
    // `all` true and changes nothing.
    bool all = true;
    for (int i = 0; i < gradeList_->count(); ++i)
        if (gradeList_->item(i)->checkState() != Qt::Checked) all = false;
    for (int i = 0; i < gradeList_->count(); ++i)
        gradeList_->item(i)->setCheckState(all ? Qt::Unchecked : Qt::Checked);
}

void DivisionDialog::resetStartCaption() { startButton_->setText(kStart); }

// ---- the run panel's hints, closing ----

bool DivisionDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only objects registered in hints_ are handled. Enter shows the hint, Leave clears it, and
    // the event always goes on to the base class unconsumed.
    const auto hint = hints_.constFind(watched);
    if (hint != hints_.constEnd()) {
        if (event->type() == QEvent::Enter) statusBar_->showMessage(hint.value());
        if (event->type() == QEvent::Leave) statusBar_->clearMessage();
    }
    return QDialog::eventFilter(watched, event);
}

void DivisionDialog::reject() {
    // During a run, Escape and the close button do nothing.
    if (running_) return;
    QDialog::reject();
}

void DivisionDialog::closeEvent(QCloseEvent* event) {
    // Closing the window during a run is ignored for the same reason.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- the run ----

void DivisionDialog::openShow() {
    // sunFull_ marks a show opened by the user, which makes showActive true for the coming runs.
    sunFull_ = true;
    show_->showShow();
}

bool DivisionDialog::showActive() const { return sunFull_ || main_.settings().alwayFull == 1; }

// In-school students of the grade (jiId > 0) or of every grade marked in `done`, by id.
QStringList DivisionDialog::showNamesOf(const WorkingSet& ws, int jiId, const std::vector<char>& done) {
    QStringList names;
    for (int s = 1; s <= ws.stuMax; ++s) {
        if (!ws.isStudent(s) || ws.stuState[static_cast<size_t>(s)] != 0) continue;
        const int j = ws.stuJi[static_cast<size_t>(s)];
        const bool wanted =
            jiId > 0 ? j == jiId : j > 0 && j < static_cast<int>(done.size()) && done[static_cast<size_t>(j)];
        if (wanted) names << ws.stuName[static_cast<size_t>(s)];
    }
    return names;
}

void DivisionDialog::drawShowName() {
    // Nothing is drawn while the show is hidden. drawClock_ restarts after each name that is
    // drawn.
    if (!show_->isVisible()) return;
    show_->drawName();
    drawClock_.restart();
}

void DivisionDialog::pumpEvents() {
    // After each pass, onEventsProcessed is called if it is set.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onEventsProcessed) onEventsProcessed();
}

void DivisionDialog::widenProgress(int pixels) {
    // The width accumulates across the steps of one grade. progressWidths_ records every width
    // reached.
    progressWidth_ += pixels;
    progressWidths_ << progressWidth_;
    progressBar_->setFixedWidth(progressWidth_);
}

// The window's own controls only: disabling the window itself would disable the show, a child
// window that must take keys during a run.
void DivisionDialog::setControlsEnabled(bool enabled) {
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows such as the show are skipped, and so are the progress bar and status bar.
        // Afterwards the factor buttons are set again, because a blanket enable would turn on
        // buttons that the panel keeps off.
        if (w && !w->isWindow() && w != progressBar_ && w != statusBar_) w->setEnabled(enabled);
    }
    if (enabled) factors_->updateFactorButtons();
}

void DivisionDialog::closeShowOpenedByRun() {
    // A show the user opened stays open.
    if (showByRun_ && show_->isVisible()) show_->exitShow();
}

void DivisionDialog::startDivision() {
    if (running_ || !main_.store().isOpen()) return;
    // Each pass is one run; the loop ends when runOnce returns false.
    while (runOnce()) {
    }
}

bool DivisionDialog::runOnce() {
    Prompts& prompts = main_.prompts();
    // Confirmation is asked only when the caption reads kStart. A repeat asked for from the
    // summary arrives with the kRepeat caption and skips it.
    if (startButton_->text() == kStart && prompts.ask(kConfirmTitle, kConfirm, Prompts::Buttons::OkCancel,
                                                      Prompts::Answer::Ok) != Prompts::Answer::Ok)
        return false;

    // runClock_ times the minimum length of the show, and drawClock_ times the flashing of names.
    runClock_.start();
    drawClock_.start();
    running_ = true;
    show_->setRunning(true);
    // showByRun_ remembers that this run opened the show, so that the show can be closed when the
    // run ends.
    if (main_.settings().alwayFull == 1 && !show_->isVisible()) {
        showByRun_ = true;
        show_->showShow();
    }
    setControlsEnabled(false);
    // The wait cursor is restored at the end of the run, including after a failure.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progressWidths_.clear();
    progressWidth_ = 1;
    progressBar_->setFixedWidth(1);
    progressBar_->show();
    progressBar_->raise();
    // The repaint shows the disabled controls and the empty bar before the work begins.
    repaint();

    WorkingSet& ws = main_.workingSet();
    std::vector<int> chosen;
    QList<int> ticked;
    // j is limited by both jiMax and the number of lines. `chosen` goes to runDivision, and
    // `ticked` goes to the summary.
    for (int j = 1; j <= ws.jiMax && j - 1 < gradeList_->count(); ++j) {
        if (ws.jiName[j].isEmpty()) continue;  // a line of an id without a grade is ignored
        if (gradeList_->item(j - 1)->checkState() != Qt::Checked) continue;
        chosen.push_back(j);
        ticked << j;
    }
    // jiDone_ is indexed by grade id, hence jiMax + 1 entries. gradeStarts marks each grade as it
    // begins.
    jiDone_.assign(static_cast<size_t>(ws.jiMax) + 1, 0);

    // The grade is divided on a worker thread over a copy of the working set, while this thread
    // keeps handling window events; the hooks reach the window as queued calls. The worker alone
    // uses the connection until it ends, and the division draws from its random source exactly as
    // it would without a window.
    WorkingSet runWs = ws;
    std::atomic<bool> nameWanted{false};
    DivisionHooks hooks;
    // The caption is built on the worker from runWs, its own copy. The window's update is queued,
    // because `this` lives on another thread. Each grade restarts the bar at width 1.
    hooks.gradeStarts = [this, &runWs](int j) {
        const QString caption = runWs.jiName[static_cast<size_t>(j)] + kDividing;
        QMetaObject::invokeMethod(this, [this, j, caption] {
            jiDone_[static_cast<size_t>(j)] = 1;
            progressWidth_ = 1;
            progressWidths_ << 1;
            progressBar_->setFixedWidth(1);
            startButton_->setText(caption);
        });
    };
    hooks.progress = [this](int pixels) {
        QMetaObject::invokeMethod(this, [this, pixels] { widenProgress(pixels); });
    };
    // `active` is read once and captured by value, so the worker never reads the window's show
    // flags.
    const bool active = showActive();
    hooks.loadShowNames = [this, &runWs, active](int j) {
        if (!active) return;
        const QStringList names = showNamesOf(runWs, j, {});
        QMetaObject::invokeMethod(this, [this, names] { show_->setNames(names); });
    };
    // The worker only raises a flag. The timer on the window's thread clears it, so several
    // requests between ticks give one name, which is at most one name every 15 ms.
    hooks.showName = [&nameWanted] { nameWanted.store(true, std::memory_order_relaxed); };
    // Names flash at a steady pace while the division asks for them.
    QTimer drawTimer;
    // The timer is a local and is stopped before the run returns.
    drawTimer.setInterval(static_cast<int>(kDrawMs));
    connect(&drawTimer, &QTimer::timeout, this, [this, &nameWanted] {
        if (nameWanted.exchange(false) && showActive()) drawShowName();
        if (onEventsProcessed) onEventsProcessed();
    });

    bool typed = false;
    // An empty field fails the conversion, so the seed comes from seedSource or from a fresh draw.
    // lastSeed_ keeps it for the show and the summary.
    const std::uint64_t publicSeed = seedEdit_->text().toULongLong(&typed);
    lastSeed_ = typed ? publicSeed : seedSource ? seedSource() : SeededRandom::freshSeed();
    SeededRandom random(lastSeed_);
    RunResult result;
    QString failure;
    ThreadPrompts threadPrompts(prompts, this);
    RunOptions options;
    options.deep = main_.settings().deepBalance;
    Database& db = main_.store().db();
    // The audience sees the seed and the fingerprint of the data before the first name flashes.
    if (active) {
        QString fingerprint;
        guardDb(main_.prompts(), [&] { fingerprint = divisionFingerprint(db, chosen, options.deep); });
        show_->setRunInfo(seedLine(lastSeed_, options.deep) + QStringLiteral("　　") +
                          fingerprintLine(fingerprint));
    }
    // `wait` runs an event loop until the worker finishes, so queued hooks and prompts are handled
    // meanwhile. worker->wait() then joins the thread before the unique_ptr destroys it.
    QEventLoop wait;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = runDivision(runWs, db, chosen, random, &threadPrompts, hooks, options);
        } catch (const std::exception& e) {
            // Whatever the division throws (a database error, a grade too large for memory) ends the
            // run with a message; nothing may leave this thread.
            failure = dbFailureMessage(e);
        } catch (...) {
            failure = dbFailureMessage(std::runtime_error("unknown failure"));
        }
    }));
    connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    drawTimer.start();
    worker->start();
    wait.exec();
    worker->wait();
    drawTimer.stop();
    QCoreApplication::processEvents();  // the last queued steps of the bar
    // Only a caught exception fills `failure`.
    const bool failed = !failure.isEmpty();
    if (failed) prompts.message(failure);
    // These are taken from `result` even after a failure; it then holds whatever runDivision had
    // not filled.
    lastHanded_ = result.handed;
    lastFingerprint_ = result.fingerprint;

    QApplication::restoreOverrideCursor();
    progressBar_->hide();
    setControlsEnabled(true);
    startButton_->setText(kStart);

    bool again = false;
    bool summaryShown = false;
    // After a failure the task is reopened with (0, 0). After a handed result it is reopened with
    // (1, result.lastDivided) once the show has had its time.
    if (failed) main_.reopenTask(0, 0);
    if (!result.handed.empty() && !failed) {
        if (showActive() && show_->isVisible()) {
            // The show lasts at least the minimum time from the start of the run, unless a key is
            // pressed on it.
            show_->clearStopRequest();
            // The closing show flashes the names of every grade this run started, as marked in
            // jiDone_.
            show_->setNames(showNamesOf(runWs, 0, jiDone_));
            const qint64 minimum = main_.settings().minShowSeconds;
            // Whole seconds are compared. With a minimum of 5, the loop goes on until 5000 ms have
            // passed since the run began, drawing a name and sleeping 15 ms each pass. A key
            // pressed on the show ends it early.
            while (runClock_.elapsed() / 1000 < minimum) {
                drawShowName();
                pumpEvents();
                if (show_->stopRequested()) break;
                QThread::msleep(kDrawMs);
            }
        }
        main_.reopenTask(1, result.lastDivided);
        // A summary follows only when something was divided. The caption switches to kRepeat, and
        // the run is marked finished before the modal summary opens, so the window and the show
        // are no longer locked while it is up.
        if (!result.divided.empty()) {
            startButton_->setText(kRepeat);
            summary_->prepareAfterRun(ticked, result.partial, seedLine(lastSeed_, options.deep),
                                      result.fingerprint);
            QStringList unmet;
            for (const UnmetPreset& u : result.unmet) unmet << u.text;
            summary_->setUnmetPresets(unmet);
            repaint();
            show_->setRunning(false);
            running_ = false;
            summaryShown = true;
            summary_->exec();
            again = summary_->repeatRequested();
            // When a repeat is asked for, the show opened by this run stays up for the next run.
            if (!again) closeShowOpenedByRun();
        }
    }
    // This covers the paths that skipped the summary; after the summary it only repeats what was
    // already set.
    show_->setRunning(false);
    running_ = false;
    // No summary follows a run that divided nothing: the show it opened ends with it.
    if (!summaryShown) closeShowOpenedByRun();
    return again;
}

}  // namespace qhfb
