/*
 * Shows the items read from the open task's database in a four-column grid whose first, hidden
 * column holds each item's FId. Five buttons and a checkable menu act on the grid's cursor row.
 * factorRows_ is kept index for index with the grid rows, so a grid row number indexes it
 * directly. Each action takes the cursor row's fid, calls a factors:: routine inside guardDb, and
 * redraws only when that routine reports a change. Raising and lowering only re-read the list; the
 * other changes go through afterFactorChange, which reopens the task first. Hints reach the window
 * as hintShown/hintCleared signals from the event filter.
 */
#include "shell/division/FactorsPanel.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "common/Prompts.h"
#include "shell/division/AddItemDialog.h"
#include "shell/main/MainWindow.h"
#include "taskstore/DbFailure.h"

namespace qhfb {

namespace {
const QString kFactorsLabel = QStringLiteral("分班因素设置：");
const QString kGridHint = QStringLiteral("分班时不需考虑的条件可设置为“不影响”");
const QString kUpHint = QStringLiteral("提高优先度");
const QString kDownHint = QStringLiteral("降低优先度");
const QString kSet = QStringLiteral("改");
const QString kSetHint = QStringLiteral("信息项类型、是否参与分班");
const QString kDelete = QStringLiteral("删");
const QString kDeleteHint = QStringLiteral("删除信息项");
const QString kAdd = QStringLiteral("增");
const QString kAddHint = QStringLiteral("增加信息项");
const QString kScoreMode = QStringLiteral("分数（数值）");
const QString kTextMode = QStringLiteral("标记（文字）");
const QString kCounted = QStringLiteral("影响分班");
const QString kNotCounted = QStringLiteral("不影响");
const QString kItemColumn = QStringLiteral("信息项");
const QString kKindColumn = QStringLiteral("类型");
const QString kPriorityColumn = QStringLiteral("优先顺序");

// Rows of items that do not count are painted light grey.
const QColor kNotCountedRow(204, 205, 201);
}  // namespace

FactorsPanel::FactorsPanel(MainWindow& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QStringLiteral("factorsPanel"));
    setGeometry(0, 0, kWidth, kHeight);
    factorLabel_ = new QLabel(kFactorsLabel, this);
    factorLabel_->setGeometry(8, 6, 200, 22);
    factorGrid_ = new QTableWidget(this);
    factorGrid_->setObjectName(QStringLiteral("factorGrid"));
    factorGrid_->setGeometry(8, 30, 274, 250);
    factorGrid_->setColumnCount(4);
    factorGrid_->setHorizontalHeaderLabels(
        {QStringLiteral("FId"), kItemColumn, kKindColumn, kPriorityColumn});
    factorGrid_->setColumnHidden(0, true);
    // Read-only, whole-row, single selection: every action works on exactly one item, the cursor
    // row.
    factorGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    factorGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    factorGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    factorGrid_->verticalHeader()->hide();
    factorGrid_->verticalHeader()->setDefaultSectionSize(25);
    factorGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    factorGrid_->horizontalHeader()->setFixedHeight(25);
    factorGrid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    factorGrid_->horizontalHeader()->setHighlightSections(false);
    // The built-in context menu is off because the right button is handled on release in
    // eventFilter, which first moves the cursor to the clicked row.
    factorGrid_->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse and tooltip events arrive at the viewport, not at the table itself, so the viewport is
    // what eventFilter compares against.
    factorGrid_->viewport()->installEventFilter(this);
    factorGrid_->installEventFilter(this);
    // Any cursor move re-evaluates which buttons apply to the new row.
    connect(factorGrid_, &QTableWidget::currentCellChanged, this, [this] { updateFactorButtons(); });
    connect(factorGrid_, &QTableWidget::cellDoubleClicked, this, [this] { openItemMenu(QCursor::pos()); });

    // Both helpers register the control's status-bar hint in hints_ and filter its events, so
    // eventFilter can emit the hint on Enter and clear it on Leave.
    auto toolButton = [this](const char* name, Qt::ArrowType arrow, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(arrow);
        b->setAutoRaise(false);
        hints_.insert(b, hint);
        b->installEventFilter(this);
        return b;
    };
    auto pushButton = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        hints_.insert(b, hint);
        b->installEventFilter(this);
        return b;
    };
    upButton_ = toolButton("upButton", Qt::UpArrow, kUpHint);
    addButton_ = pushButton("addButton", kAdd, kAddHint);
    setButton_ = pushButton("setButton", kSet, kSetHint);
    deleteButton_ = pushButton("deleteButton", kDelete, kDeleteHint);
    downButton_ = toolButton("downButton", Qt::DownArrow, kDownHint);
    // The five buttons stack in one column at x 287, 44 pixels apart, so their tops fall at 40,
    // 84, 128, 172 and 216.
    int y = 40;
    for (QWidget* b : {static_cast<QWidget*>(upButton_), static_cast<QWidget*>(addButton_),
                       static_cast<QWidget*>(setButton_), static_cast<QWidget*>(deleteButton_),
                       static_cast<QWidget*>(downButton_)}) {
        b->setGeometry(287, y, 34, 32);
        y += 44;
    }
    connect(upButton_, &QToolButton::clicked, this, &FactorsPanel::raiseFactor);
    connect(downButton_, &QToolButton::clicked, this, &FactorsPanel::lowerFactor);
    connect(addButton_, &QPushButton::clicked, this, &FactorsPanel::addFactor);
    connect(deleteButton_, &QPushButton::clicked, this, &FactorsPanel::deleteFactor);
    connect(setButton_, &QPushButton::clicked, this,
            [this] { openItemMenu(setButton_->mapToGlobal(QPoint(0, setButton_->height()))); });

    itemMenu_ = new QMenu(this);
    itemMenu_->setObjectName(QStringLiteral("itemMenu"));
    scoreAction_ = itemMenu_->addAction(kScoreMode);
    scoreAction_->setObjectName(QStringLiteral("actionScoreMode"));
    textAction_ = itemMenu_->addAction(kTextMode);
    textAction_->setObjectName(QStringLiteral("actionTextMode"));
    itemMenu_->addSeparator();
    countAction_ = itemMenu_->addAction(kCounted);
    countAction_->setObjectName(QStringLiteral("actionCounted"));
    noCountAction_ = itemMenu_->addAction(kNotCounted);
    noCountAction_->setObjectName(QStringLiteral("actionNotCounted"));
    // Checkable so that openItemMenu can mark the item's current kind and whether it counts.
    for (QAction* a : {scoreAction_, textAction_, countAction_, noCountAction_}) a->setCheckable(true);
    connect(scoreAction_, &QAction::triggered, this, &FactorsPanel::setScoreMode);
    connect(textAction_, &QAction::triggered, this, &FactorsPanel::setTextMode);
    connect(countAction_, &QAction::triggered, this, &FactorsPanel::countFactor);
    connect(noCountAction_, &QAction::triggered, this, &FactorsPanel::stopCountingFactor);

    // Tab runs from the grid down the button column; the dialog continues its own order after
    // lastInTabOrder.
    setTabOrder(factorGrid_, upButton_);
    setTabOrder(upButton_, addButton_);
    setTabOrder(addButton_, setButton_);
    setTabOrder(setButton_, deleteButton_);
    setTabOrder(deleteButton_, downButton_);
    addItem_ = new AddItemDialog(main_.prompts(), this);
}

QWidget* FactorsPanel::lastInTabOrder() const { return downButton_; }

// The list is cleared first, so with no open task or no student table the grid ends up empty; if
// factorList throws, the assignment never happens and the list stays empty too.
void FactorsPanel::reshowFactors(int cursorFid) {
    factorRows_.clear();
    if (main_.store().isOpen() && main_.store().hasStudentTable()) {
        guardDb(main_.prompts(), [this] { factorRows_ = factors::factorList(main_.store().db()); });
    }
    // Blocked so that rebuilding does not fire currentCellChanged for each cell; selectFactorRow
    // updates the buttons once at the end.
    const QSignalBlocker block(factorGrid_);
    factorGrid_->clearContents();
    factorGrid_->setRowCount(static_cast<int>(factorRows_.size()));
    for (int r = 0; r < factorRows_.size(); ++r) {
        const factors::FactorRow& row = factorRows_[r];
        const QStringList cells{QString::number(row.fid), row.name, row.kindText, row.priorityText};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            // A row is greyed when its priority text is exactly 不影响; the whole row is painted,
            // hidden FId cell included.
            if (row.priorityText == kNotCounted) item->setBackground(kNotCountedRow);
            factorGrid_->setItem(r, c, item);
        }
    }
    // The name column narrows from 100 to 80 pixels once there are seven or more rows (rowCount +
    // 1 > 7).
    factorGrid_->setColumnWidth(1, factorGrid_->rowCount() + 1 > 7 ? 80 : 100);
    factorGrid_->setColumnWidth(2, 110);
    factorGrid_->setColumnWidth(3, 60);
    // A cursorFid of 0 or one no longer in the list leaves the cursor on row 0.
    int row = 0;
    for (int r = 0; r < factorRows_.size(); ++r)
        if (factorRows_[r].fid == cursorFid) {
            row = r;
            break;
        }
    selectFactorRow(row);
}

// Out-of-range rows are clamped, so callers may pass row - 1 or row + 1 at the ends. The cursor
// goes to column 1 because column 0 is hidden.
void FactorsPanel::selectFactorRow(int row) {
    if (factorGrid_->rowCount() == 0) {
        updateFactorButtons();
        return;
    }
    row = std::clamp(row, 0, factorGrid_->rowCount() - 1);
    {
        // Blocked so that the button update runs once, explicitly, below rather than from the
        // signal.
        const QSignalBlocker block(factorGrid_);
        factorGrid_->setCurrentCell(row, 1);
        factorGrid_->selectRow(row);
    }
    updateFactorButtons();
}

int FactorsPanel::currentFactorRow() const {
    const int row = factorGrid_->currentRow();
    // currentRow is -1 with no cursor and can outrun factorRows_; both cases give -1.
    return row >= 0 && row < factorRows_.size() ? row : -1;
}

int FactorsPanel::currentFid() const {
    const int row = currentFactorRow();
    // A fid of 0 is what reshowFactors treats as "no item", putting the cursor on the first row.
    return row < 0 ? 0 : factorRows_[row].fid;
}

void FactorsPanel::updateFactorButtons() {
    const int row = currentFactorRow();
    // With no cursor row, the default-constructed controls decide up and down; delete and set are
    // additionally gated on a row below.
    const factors::FactorControls c =
        row < 0 ? factors::FactorControls{} : factors::factorControls(factorRows_, row);
    upButton_->setEnabled(c.upEnabled);
    downButton_->setEnabled(c.downEnabled);
    deleteButton_->setEnabled(row >= 0 && c.deleteEnabled);
    setButton_->setEnabled(row >= 0);
    // Adding does not need a cursor row, only an open task that has a student table.
    addButton_->setEnabled(main_.store().isOpen() && main_.store().hasStudentTable());
}

void FactorsPanel::openItemMenu(const QPoint& globalPos) {
    const int row = currentFactorRow();
    // Nothing opens without a cursor row, so every menu action can rely on currentFactorRow being
    // valid when the menu shows.
    if (row < 0) return;
    const factors::FactorControls c = factors::factorControls(factorRows_, row);
    scoreAction_->setEnabled(c.scoreEnabled);
    scoreAction_->setChecked(c.scoreMarked);
    textAction_->setEnabled(c.textEnabled);
    textAction_->setChecked(c.textMarked);
    countAction_->setChecked(c.countMarked);
    noCountAction_->setChecked(c.noCountMarked);
    itemMenu_->popup(globalPos);
}

void FactorsPanel::afterFactorChange(int cursorFid) {
    // The task is reopened before the items are re-read, so the grid reads the store after the
    // change took effect.
    main_.reopenTask(0, 0);
    reshowFactors(cursorFid);
}

void FactorsPanel::raiseFactor() {
    const int row = currentFactorRow();
    if (row < 0) return;
    bool changed = false;
    // Only a successful move redraws. The cursor follows the item: raising the item on row 3
    // re-reads the list and puts the cursor on row 2. No task reopen is done here.
    guardDb(main_.prompts(), [&] { changed = factors::raiseItem(main_.store().db(), factorRows_[row].fid); });
    if (!changed) return;
    reshowFactors(0);
    selectFactorRow(row - 1);
}

void FactorsPanel::lowerFactor() {
    const int row = currentFactorRow();
    if (row < 0) return;
    bool changed = false;
    guardDb(main_.prompts(), [&] { changed = factors::lowerItem(main_.store().db(), factorRows_[row].fid); });
    if (!changed) return;
    reshowFactors(0);
    selectFactorRow(row + 1);
}

void FactorsPanel::setScoreMode() {
    const int row = currentFactorRow();
    // An item already marked as score is left alone, so picking the checked entry again touches
    // nothing.
    if (row < 0 || factors::factorControls(factorRows_, row).scoreMarked) return;
    const int fid = factorRows_[row].fid;
    factors::ModeChange change = factors::ModeChange::Unchanged;
    guardDb(main_.prompts(), [&] {
        change = factors::setFieldMode(main_.store().db(), main_.prompts(), fid, factors::kModeScore);
    });
    // When the mode was not changed, the rows are not re-read; only the buttons are refreshed for
    // the current row.
    if (change == factors::ModeChange::Changed)
        afterFactorChange(fid);
    else
        updateFactorButtons();
}

void FactorsPanel::setTextMode() {
    const int row = currentFactorRow();
    if (row < 0 || factors::factorControls(factorRows_, row).textMarked) return;
    const int fid = factorRows_[row].fid;
    factors::ModeChange change = factors::ModeChange::Unchanged;
    guardDb(main_.prompts(), [&] {
        change = factors::setFieldMode(main_.store().db(), main_.prompts(), fid, factors::kModeText);
    });
    if (change == factors::ModeChange::Changed) afterFactorChange(fid);
}

void FactorsPanel::countFactor() {
    const int row = currentFactorRow();
    // The count and stop-counting actions skip rows already in the wanted state, like the mode
    // setters above them.
    if (row < 0 || factors::factorControls(factorRows_, row).countMarked) return;
    const int fid = factorRows_[row].fid;
    bool changed = false;
    guardDb(main_.prompts(), [&] { changed = factors::countItem(main_.store().db(), fid); });
    if (changed) afterFactorChange(fid);
}

void FactorsPanel::stopCountingFactor() {
    const int row = currentFactorRow();
    if (row < 0 || factors::factorControls(factorRows_, row).noCountMarked) return;
    const int fid = factorRows_[row].fid;
    bool changed = false;
    guardDb(main_.prompts(), [&] { changed = factors::stopCountingItem(main_.store().db(), fid); });
    if (changed) afterFactorChange(fid);
}

void FactorsPanel::deleteFactor() {
    const int row = currentFactorRow();
    if (row < 0) return;
    // The fid is taken before deletion; if the deleted item was the last one, no row carries that
    // number any more, so the cursor goes to the first row.
    const int fid = factorRows_[row].fid;
    bool deleted = false;
    guardDb(main_.prompts(),
            [&] { deleted = factors::deleteItem(main_.store().db(), main_.prompts(), fid); });
    // The item that followed the deleted one now carries its number.
    if (deleted) afterFactorChange(fid);
}

void FactorsPanel::addFactor() {
    if (!main_.store().isOpen()) return;
    // addTo returns the new item's fid, and a value above 0 only when something was added, so the
    // cursor lands on the new item.
    const int fid = addItem_->addTo(main_.store().db());
    if (fid > 0) afterFactorChange(fid);
}

// ---- hints and the grid's right button ----

bool FactorsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only controls registered through the constructor's helpers are in hints_; others fall
    // through untouched.
    const auto hint = hints_.constFind(watched);
    if (hint != hints_.constEnd()) {
        if (event->type() == QEvent::Enter) emit hintShown(hint.value());
        if (event->type() == QEvent::Leave) emit hintCleared();
    }
    if (watched == factorGrid_->viewport()) {
        // The grid's tooltip is consumed (true) so that no floating tip appears; its hint goes to
        // the status bar instead.
        if (event->type() == QEvent::ToolTip) {
            emit hintShown(kGridHint);
            return true;
        }
        // A right release over a row first makes it the cursor row. Over the empty area below the
        // rows, rowAt gives -1, so the menu opens for whatever row already has the cursor, or not
        // at all.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int row = factorGrid_->rowAt(pos.y());
            if (row >= 0) selectFactorRow(row);
            openItemMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    // All other events continue to the base class unchanged.
    return QWidget::eventFilter(watched, event);
}

}  // namespace qhfb
