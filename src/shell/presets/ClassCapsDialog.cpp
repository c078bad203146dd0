/*
 * Shows one row per class with its size cap and writes edits back to the task file row by row.
 * reload fills the grid from caps::capRows on each showing, with filling_ set so that its own item
 * changes are not marked dirty. itemChanged records edited cap rows in dirty_. Leaving a row
 * through currentCellChanged hands that row to postRow, which stores the cap with caps::setCap and
 * puts the returned value in the cell. postPending commits any open editor and writes every dirty
 * row; clearCaps and done call it first, and done then reloads the working set's class data from
 * the task file.
 */
#include "shell/presets/ClassCapsDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "presets/ClassCaps.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("设置班级人数上限（如非必要，请勿设置）");
const QString kClear = QStringLiteral("清空预设人数");
const QString kClose = QStringLiteral("关闭(&C)");
const QString kNote =
    QStringLiteral("填0时，等同“自动”。\n\n\n如果非必要情况，\n请清空“预设人数”。\n系统会自动均衡。");
// Grid columns in order; ColBanId holds the class id that postRow writes by and is hidden from
// view.
enum Column { ColBanId, ColGrade, ColClass, ColCap };

// True only for a key press of Tab or Shift+Tab (Key_Backtab); both the delegate and the dialog's
// own filter use it so that Tab neither leaves the grid nor moves between cells.
bool isTab(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// The cap being typed keeps Tab to itself: it neither ends the edit nor leaves the cell.
class CapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Returning true swallows Tab before the base filter can commit the edit and jump to the next
    // cell; every other event still goes to the base filter.
    bool eventFilter(QObject* editor, QEvent* event) override {
        return isTab(event) || QStyledItemDelegate::eventFilter(editor, event);
    }
};
}  // namespace

ClassCapsDialog::ClassCapsDialog(MainWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("ClassCapsDialog"));
    setWindowTitle(kCaption);
    setModal(true);

    // Four columns and no rows yet; reload sets the row count from the task file.
    grid_ = new QTableWidget(0, 4, this);
    grid_->setObjectName(QStringLiteral("capsGrid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("banId"), QStringLiteral("年级"), QStringLiteral("班级"),
                                      QStringLiteral("预设人数")});
    grid_->setColumnHidden(ColBanId, true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets a digit typed on a selected cap cell open its editor at once.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->verticalHeader()->setDefaultSectionSize(25);
    // This, the CapDelegate and the installed event filter together keep Tab from moving the
    // cursor.
    grid_->setTabKeyNavigation(false);
    grid_->setItemDelegate(new CapDelegate(grid_));
    grid_->installEventFilter(this);

    clearButton_ = new QPushButton(kClear, this);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    closeButton_ = new QPushButton(kClose, this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    // The default button, so an Enter not taken by the grid presses 关闭, which accepts and so runs
    // done.
    closeButton_->setDefault(true);
    auto* note = new QLabel(kNote, this);
    note->setObjectName(QStringLiteral("noteLabel"));

    auto* side = new QVBoxLayout;
    side->addWidget(note);
    side->addStretch(1);
    side->addWidget(clearButton_);
    side->addSpacing(12);
    side->addWidget(closeButton_);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 12, 12, 12);
    h->setSpacing(16);
    h->addWidget(grid_, 1);
    h->addLayout(side);

    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // filling_ keeps the dialog's own writes in reload and postRow from marking rows dirty,
        // and only the cap column counts as an edit.
        if (!filling_ && item->column() == ColCap) dirty_.insert(item->row());
    });
    // A row is written when the cursor leaves it.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // previousRow is negative when no cell was current; a move within the same row writes
        // nothing. Calls made while reload refills the grid find dirty_ empty and write nothing.
        if (previousRow >= 0 && previousRow != row) postRow(previousRow);
    });
    connect(clearButton_, &QPushButton::clicked, this, &ClassCapsDialog::clearCaps);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(grid_, clearButton_);
    setTabOrder(clearButton_, closeButton_);
    setMinimumSize(480, 360);
    resize(520, 420);
}

// The caps are read afresh on every showing, and focus goes to the grid only after the base
// showEvent.
void ClassCapsDialog::showEvent(QShowEvent* event) {
    reload();
    QDialog::showEvent(event);
    grid_->setFocus();
}

void ClassCapsDialog::reload() {
    filling_ = true;
    dirty_.clear();
    grid_->setRowCount(0);
    // With no task file open the grid stays empty.
    if (main_.store().isOpen()) {
        const QList<caps::CapRow> rows = caps::capRows(main_.store().db());
        grid_->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const caps::CapRow& c = rows[r];
            // Texts for the four columns in Column order; the cap column takes c.shown as capRows
            // gives it.
            const QString texts[] = {QString::number(c.banId), c.grade, c.className, c.shown};
            for (int col = 0; col < 4; ++col) {
                auto* item = new QTableWidgetItem(texts[col]);
                item->setTextAlignment(Qt::AlignCenter);
                // Only the cap column stays editable.
                if (col != ColCap) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                grid_->setItem(r, col, item);
            }
        }
    }
    // Example: a grade with 5 classes gives the grade column 100 pixels, one with 12 classes gives
    // 80.
    grid_->setColumnWidth(ColGrade, grid_->rowCount() < 8 ? 100 : 80);
    grid_->setColumnWidth(ColClass, 110);
    grid_->setColumnWidth(ColCap, 60);
    // Puts the cursor on the first cap so typing edits it at once; filling_ is still set here.
    if (grid_->rowCount() > 0) grid_->setCurrentCell(0, ColCap);
    filling_ = false;
}

void ClassCapsDialog::postRow(int row) {
    // QSet::remove returns false for a row that was not dirty, so clean rows and repeated calls
    // write nothing; the row is dropped from dirty_ even when no task file is open.
    if (!dirty_.remove(row) || !main_.store().isOpen()) return;
    QTableWidgetItem* id = grid_->item(row, ColBanId);
    QTableWidgetItem* cap = grid_->item(row, ColCap);
    if (!id || !cap) return;
    // The class id comes from the hidden column and the cap text goes to setCap as typed; the
    // number it returns is what the cell then shows.
    const int stored = caps::setCap(main_.store().db(), id->text().toInt(), cap->text());
    // Set around the write-back so itemChanged does not mark the row dirty again.
    filling_ = true;
    cap->setText(QString::number(stored));  // the row shows what was posted
    filling_ = false;
}

void ClassCapsDialog::postPending() {
    // A cell still being edited is committed first, then its row written.
    const auto editors = grid_->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        if (!editor->isVisible()) continue;
        // commitData and closeEditor are protected slots of the view and are reached by name
        // through the meta-object system; commitData writes the editor text into the item, which
        // raises itemChanged and marks the row dirty before the loop below.
        QMetaObject::invokeMethod(grid_, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(grid_, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    // dirty_ is copied first because postRow removes entries from it during the loop.
    const QList<int> rows = dirty_.values();
    for (int r : rows) postRow(r);
}

void ClassCapsDialog::clearCaps() {
    if (!main_.store().isOpen()) return;
    // Closes any open editor and writes pending rows before reload replaces every row and empties
    // dirty_.
    postPending();
    caps::clearCaps(main_.store().db());
    reload();
}

void ClassCapsDialog::done(int result) {
    postPending();
    // accept, reject and closing by the title bar all end in done, so pending caps are written and
    // the working set's class data is read back before the dialog closes.
    if (main_.store().isOpen()) main_.workingSet().loadBanData(main_.store().db());
    QDialog::done(result);
}

bool ClassCapsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Tab reaching the grid itself is swallowed; inside an open editor the delegate does the same.
    if (watched == grid_ && isTab(event)) return true;  // Tab stays in the grid
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {  // an open cell editor takes its own Esc
            closeButton_->setFocus();        // Esc leaves the grid for 关闭; a second Esc closes
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qhfb
