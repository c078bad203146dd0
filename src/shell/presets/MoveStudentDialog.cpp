/*
 * Carries out a hand move of one student. prepare reads the student's class from the task file,
 * builds a BalanceState and a moves::ManualMove, and fills the grid with the move's target
 * classes. Each change of the current grid row runs showTarget, which asks the move for the preset
 * warning and, when the student has a class, for a partner, and sets both move buttons to match.
 * moveAlone and exchange perform the move through ManualMove, tell the main window, relist the
 * student with showMoved and accept. move_ and state_ live only from prepare until moveStudent's
 * exec returns.
 */
#include "shell/presets/MoveStudentDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "division/BalanceState.h"
#include "division/ManualMove.h"
#include "shell/FrozenTableView.h"
#include "shell/main/ClassTree.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("调至...");
const QString kMethod = QStringLiteral("调整方法：");
const QString kMoveAlone = QStringLiteral("单独前往");
const QString kMoveAloneNote = QStringLiteral("不影响其他人，但会增大各班差异，各班人数也不均匀。");
const QString kOneForOne = QStringLiteral("一换一");
const QString kCancel = QStringLiteral("取消(&C)");
const QString kBatch = QStringLiteral("批量导入调班信息");
const QString kClassTitle = QStringLiteral("班级");
// The kind sent with importRequested by 批量导入调班信息.
constexpr int kBatchMoveKind = 5;
const QString kMovedTo = QStringLiteral(" 已调至 ");
}  // namespace

MoveStudentDialog::MoveStudentDialog(MainWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("MoveStudentDialog"));
    setWindowTitle(kCaption);
    setModal(true);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("headingLabel"));
    QFont big = heading_->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    heading_->setFont(big);
    heading_->setStyleSheet(QStringLiteral("color:black;"));
    heading_->setWordWrap(true);  // a long name must not push "从 2班 调至：" out of sight

    // Column 0 keeps the hidden class id read by targetClass and selectClass; column 1 shows the
    // class name.
    classGrid_ = new QTableWidget(0, 2, this);
    classGrid_->setObjectName(QStringLiteral("classGrid"));
    classGrid_->setHorizontalHeaderLabels({QStringLiteral("banid"), kClassTitle});
    classGrid_->setColumnHidden(0, true);
    classGrid_->setColumnWidth(1, 140);
    classGrid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    classGrid_->horizontalHeader()->setStretchLastSection(true);
    classGrid_->verticalHeader()->setDefaultSectionSize(25);
    classGrid_->verticalHeader()->hide();
    classGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    classGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    classGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    classGrid_->setTabKeyNavigation(false);
    // The fixed width leaves all spare width to the buttons, notes and warning.
    classGrid_->setFixedWidth(180);

    auto* method = new QLabel(kMethod, this);
    moveAloneButton_ = new QPushButton(kMoveAlone, this);
    moveAloneButton_->setObjectName(QStringLiteral("moveAloneButton"));
    auto* aloneNote = new QLabel(kMoveAloneNote, this);
    aloneNote->setObjectName(QStringLiteral("moveAloneNote"));
    aloneNote->setWordWrap(true);
    exchangeButton_ = new QPushButton(kOneForOne, this);
    exchangeButton_->setObjectName(QStringLiteral("exchangeButton"));
    exchangeHint_ = new QLabel(moves::kPartnerHint, this);
    exchangeHint_->setObjectName(QStringLiteral("exchangeHint"));
    exchangeHint_->setWordWrap(true);
    for (QPushButton* b : {moveAloneButton_, exchangeButton_}) b->setMinimumSize(170, 36);

    warningLabel_ = new QLabel(this);
    warningLabel_->setObjectName(QStringLiteral("warningLabel"));
    warningLabel_->setStyleSheet(QStringLiteral("color:red;"));
    warningLabel_->setWordWrap(true);
    warningLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserves room for a few wrapped lines of warning even while it is empty.
    warningLabel_->setMinimumSize(430, 75);

    cancelButton_ = new QPushButton(kCancel, this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    batchButton_ = new QPushButton(kBatch, this);
    batchButton_->setObjectName(QStringLiteral("batchButton"));
    // Nothing moves before a move button is chosen: no button is the default, so Enter (also on a
    // focused button) moves no one; Space or a click on the button does.
    for (QPushButton* b : {moveAloneButton_, exchangeButton_, cancelButton_, batchButton_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);

    auto* choices = new QGridLayout;
    choices->setHorizontalSpacing(12);
    choices->setVerticalSpacing(12);
    choices->addWidget(method, 0, 0, 1, 2);
    choices->addWidget(moveAloneButton_, 1, 0);
    choices->addWidget(aloneNote, 1, 1);
    choices->addWidget(exchangeButton_, 2, 0);
    choices->addWidget(exchangeHint_, 2, 1);
    choices->addWidget(warningLabel_, 3, 0, 1, 2);
    choices->setColumnStretch(1, 1);
    // Row 3, the warning, takes the spare height.
    choices->setRowStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(batchButton_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    auto* right = new QVBoxLayout;
    right->addLayout(choices, 1);
    right->addLayout(buttons);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(16);
    middle->addWidget(classGrid_);
    middle->addLayout(right, 1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 12, 14, 10);
    body->setSpacing(10);
    body->addWidget(heading_);
    body->addLayout(middle, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(statusBar_);

    connect(classGrid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showTarget(row); });
    connect(moveAloneButton_, &QPushButton::clicked, this, &MoveStudentDialog::moveAlone);
    connect(exchangeButton_, &QPushButton::clicked, this, &MoveStudentDialog::exchange);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(batchButton_, &QPushButton::clicked, this, [this] {
        // The dialog ends as cancelled before the signal goes out, so nothing is moved here and
        // this window is hidden when the receiver acts.
        reject();
        emit importRequested(kBatchMoveKind);
    });
    setTabOrder(classGrid_, moveAloneButton_);
    setTabOrder(moveAloneButton_, exchangeButton_);
    setTabOrder(exchangeButton_, batchButton_);
    setTabOrder(batchButton_, cancelButton_);
    setMinimumSize(726, 330);
    resize(726, 330);
}

MoveStudentDialog::~MoveStudentDialog() = default;

bool MoveStudentDialog::prepare(int stuId) {
    // The previous student's move is cleared first, so a failed prepare leaves none behind and
    // targetClass, fromClass and partner read 0.
    move_.reset();
    state_.reset();
    partner_ = 0;
    warning_.clear();
    if (!main_.store().isOpen()) return false;
    Database& db = main_.store().db();
    WorkingSet& ws = main_.workingSet();
    if (!ws.isStudent(stuId)) return false;
    // The present class is read from the task file's stu row, not from the working set.
    const int fromBan = db.scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stuId});
    // state_ must exist before move_, which is constructed with *state_; both are reset together
    // in prepare and moveStudent.
    state_ = std::make_unique<BalanceState>(ws, db);
    move_ = std::make_unique<moves::ManualMove>(db, ws, *state_, stuId, fromBan);
    heading_->setText(moves::moveHeading(ws, stuId, move_->fromBan()));

    // Blocks the grid's signals for the rest of prepare, so refilling the grid and setting the
    // current cell do not run showTarget; it is called once by hand below.
    const QSignalBlocker block(classGrid_);
    classGrid_->setRowCount(0);
    const QList<int>& targets = move_->targetClasses();
    classGrid_->setRowCount(static_cast<int>(targets.size()));
    for (int r = 0; r < targets.size(); ++r) {
        auto* id = new QTableWidgetItem(QString::number(targets[r]));
        auto* name = new QTableWidgetItem(ws.banName[targets[r]]);
        name->setTextAlignment(Qt::AlignCenter);
        classGrid_->setItem(r, 0, id);
        classGrid_->setItem(r, 1, name);
    }
    // With no target classes the current cell is cleared (row -1), so showTarget leaves both move
    // buttons disabled.
    classGrid_->setCurrentCell(targets.isEmpty() ? -1 : 0, 1);
    showTarget(classGrid_->currentRow());
    statusBar_->showMessage(moves::kSafeHint);
    // The batch import opens only where the import window listens.
    batchButton_->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&MoveStudentDialog::importRequested)));
    classGrid_->setFocus();
    return true;
}

void MoveStudentDialog::moveStudent(int stuId) {
    if (!prepare(stuId)) return;
    exec();
    // The move and its balance state are dropped after the dialog closes, whichever button ended
    // it.
    move_.reset();
    state_.reset();
}

int MoveStudentDialog::targetClass() const {
    // 0 when no row is current or the row has no id item.
    const QTableWidgetItem* item =
        classGrid_->currentRow() >= 0 ? classGrid_->item(classGrid_->currentRow(), 0) : nullptr;
    return item ? item->text().toInt() : 0;
}

int MoveStudentDialog::fromClass() const { return move_ ? move_->fromBan() : 0; }

bool MoveStudentDialog::selectClass(int banId) {
    for (int r = 0; r < classGrid_->rowCount(); ++r) {
        // Matches the hidden id column; the first matching row becomes current, and since signals
        // are not blocked here this runs showTarget.
        if (classGrid_->item(r, 0)->text().toInt() == banId) {
            classGrid_->setCurrentCell(r, 1);
            return true;
        }
    }
    return false;
}

void MoveStudentDialog::showTarget(int row) {
    partner_ = 0;
    warning_.clear();
    // Example: with rows for classes 3 and 5 and row 1 current, toBan is 5; row -1 gives 0.
    const int toBan = row >= 0 ? targetClass() : 0;
    if (move_ && toBan > 0) {
        warning_ = move_->warningFor(toBan);
        // A partner is asked for only when the student has a class to swap back into; otherwise
        // partner_ stays 0.
        if (move_->fromBan() > 0) partner_ = move_->partnerFor(toBan);
    }
    warningLabel_->setText(warning_);
    // Going alone needs only a target class.
    moveAloneButton_->setEnabled(toBan > 0);
    // A student without a class can only go alone.
    const bool canExchange = move_ && move_->fromBan() > 0;
    exchangeButton_->setVisible(canExchange);
    exchangeHint_->setVisible(canExchange);
    // With a partner the exchange button names that student; otherwise it keeps the no-partner
    // text and hint and stays disabled, and it is shown at all only when canExchange holds.
    if (partner_ > 0) {
        exchangeButton_->setText(moves::partnerCaption(main_.workingSet().stuName[partner_]));
        exchangeButton_->setEnabled(true);
        exchangeHint_->setText(moves::kPartnerHint);
    } else {
        exchangeButton_->setText(moves::kNoPartner);
        exchangeButton_->setEnabled(false);
        exchangeHint_->setText(moves::kNoPartnerHint);
    }
}

void MoveStudentDialog::moveAlone() {
    const int toBan = targetClass();
    if (!move_ || toBan <= 0) return;
    // A false result returns without closing, leaving the user free to pick another class or
    // cancel.
    if (!move_->moveAlone(main_.prompts(), toBan)) return;
    const WorkingSet& ws = main_.workingSet();
    main_.tell(ws.stuName[move_->student()] + kMovedTo + ws.banName[toBan]);
    showMoved(toBan, false);
    accept();
}

void MoveStudentDialog::exchange() {
    const int toBan = targetClass();
    // An exchange also needs the partner proposed for the current row, the one named on the
    // button.
    if (!move_ || toBan <= 0 || partner_ <= 0) return;
    if (!move_->exchange(main_.prompts(), toBan)) return;
    const WorkingSet& ws = main_.workingSet();
    // The message names both moves: the student to toBan, then the partner to the student's former
    // class move_->fromBan().
    main_.tell(ws.stuName[move_->student()] + kMovedTo + ws.banName[toBan] + QStringLiteral("，") +
               ws.stuName[partner_] + kMovedTo + ws.banName[move_->fromBan()]);
    showMoved(toBan, true);
    accept();
}

void MoveStudentDialog::showMoved(int toBan, bool followToClass) {
    StudentList* list = main_.studentList();
    ClassTree* tree = main_.classTree();
    const int stuId = move_->student();
    const int node = main_.selectedNode();
    const int kind = tree->nodeKind(node);
    // The scroll position is taken before the list is rebuilt.
    const int firstVisible = list->view()->verticalScrollBar()->value();
    const int target = tree->indexOf(2, toBan);
    // Only an exchange while the main window lists a single class (node kind 2) moves to another
    // node, and only when class toBan has a tree node other than the current one; otherwise the
    // current node is listed again from the task file.
    if (followToClass && kind == 2 && target >= 0 && target != node)
        tree->selectNode(target);  // lists class toBan
    else
        main_.reshowDb(node);
    // The row is looked up after relisting, so the student is selected where it now appears; -1
    // when the present listing no longer holds the student.
    const int row = list->model()->rowOfStudent(stuId);
    if (row >= 0) list->setCurrentRow(row);
    list->layoutColumns();
    // Over the whole school or a grade the list stays scrolled where it was.
    if (kind == 0 || kind == 1) list->view()->verticalScrollBar()->setValue(firstVisible);
}

}  // namespace qhfb
