/*
 * Shows the students of the open task in a table whose leading columns stay fixed while the rest
 * scroll, with a toolbar above and a totals footer below. rebuild loads the model from the task
 * database for a scope, then layoutColumns hides columns by the scope's kind and gives each one a
 * width from widths_, which loadColWidth fills from the tableWidth table. A user's resize writes
 * every width back through saveColumnWidths, but suppressWidths_ blocks that while the code itself
 * is resetting or laying out the table. Delete, restore, scope and highlight changes write their
 * state and emit rebuildRequested instead of reloading the list themselves. ListFooter paints each
 * footer text under its column.
 */
#include "shell/main/StudentList.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "division/MoveJournal.h"
#include "settings/Settings.h"
#include "shell/FlowLayout.h"
#include "shell/FrozenTableView.h"
#include "shell/ShellWidgets.h"
#include "taskstore/DbFailure.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

namespace {
// One text serves as both the narrow button's tooltip and its only menu entry.
const QString kBatchMoveEntry = QStringLiteral("从Excel批量导入调班信息...");
const QString kNotFound = QStringLiteral("未找到");
const QString kDeleteCaption = QStringLiteral("删除学生");
const QString kDeleteHint = QStringLiteral("删除学生（暂删后会放入“已删除学生”，可随时恢复）");
const QString kRestoreCaption = QStringLiteral("恢复");
const QString kRestoreHint = QStringLiteral("恢复（将这个学生恢复至正常的名单中）");
// Rows, the title row and the footer share this height, so the footer reads as one more row of the
// table.
constexpr int kRowHeight = 25;
// A new column's width is the widest text plus kCellPadding, clamped to
// kDefaultWidth..kMaxNewWidth. A widest text of 70 px gives 86; one of 40 px gives 56, raised to
// 80; one of 300 px is cut to 200.
constexpr int kMinWidth = 35;
constexpr int kNameWidth = 70;
constexpr int kDefaultWidth = 80;
constexpr int kMaxNewWidth = 200;
constexpr int kCellPadding = 16;
// Colour values here are turned into QColor through StudentListModel::fromBgr wherever they are
// used.
constexpr quint32 kFooterColor = 14344935;
constexpr quint32 kAlternateColor = 15792635;

// The 性别 column offers 男 and 女.
class GenderDelegate : public QStyledItemDelegate {
public:
    // Keeps the model so it can ask which column is the gender column.
    GenderDelegate(StudentListModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Any other column gets the ordinary editor.
        if (index.column() != model_->genderColumn())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        // Editable, so text other than the two items can be typed in as well.
        box->setEditable(true);
        box->addItems({QStringLiteral("男"), QStringLiteral("女")});
        return box;
    }
    // The combo box opens on the cell's current text; other editors are filled the default way.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // Writes the combo's current text, whether picked or typed.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    StudentListModel* model_;
};
}  // namespace

// The footer repaints on horizontal scrolling, column resizing, a model reset and a footer change,
// because cells() works out every text position from the header's current geometry.
ListFooter::ListFooter(FrozenTableView* view, StudentListModel* model, QWidget* parent)
    : QWidget(parent), view_(view), model_(model) {
    setObjectName(QStringLiteral("db1Footer"));
    setFixedHeight(kRowHeight);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(model, &StudentListModel::modelReset, this, qOverload<>(&QWidget::update));
    connect(model, &StudentListModel::footerChanged, this, qOverload<>(&QWidget::update));
}

QSize ListFooter::sizeHint() const { return {100, kRowHeight}; }

// Frozen columns are placed one after another from x0; a hidden column takes no space, and a
// column with empty text still moves x on. x0 is the frame width, plus the vertical header only
// when it is shown.
QList<ListFooter::Cell> ListFooter::cells() const {
    QList<Cell> out;
    const int x0 =
        view_->frameWidth() + (view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0);
    QFont f = font();
    f.setBold(true);
    const QFontMetrics fm(f);
    const QHeaderView* header = view_->horizontalHeader();
    int x = x0;
    // Bounded by both counts, in case the model has fewer columns than are frozen.
    for (int c = 0; c < view_->frozenCount() && c < model_->columnCount(); ++c) {
        if (view_->isColumnHidden(c)) continue;
        const QString text = model_->footerText(c);
        if (!text.isEmpty()) out.push_back({c, QRect(x, 0, header->sectionSize(c), height()), text});
        x += header->sectionSize(c);
    }
    // A scrolling column's text shows only when the whole text is in view: right of the frozen
    // columns and inside its own column. Never a fragment, as the cells above it show none.
    const int frozenEdge = x0 + view_->frozenWidth();
    // Scrolling columns take their place from sectionViewportPosition, which already includes the
    // scroll offset.
    for (int c = view_->frozenCount(); c < model_->columnCount(); ++c) {
        if (view_->isColumnHidden(c)) continue;
        const QString text = model_->footerText(c);
        if (text.isEmpty()) continue;
        const QRect rect(x0 + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
        const int textWidth = fm.horizontalAdvance(text);
        // For example, with frozenEdge at 201, a column starting at 180 that is 80 wide, with text
        // 40 wide, centres the text at 200. That is left of the edge, so the text is skipped.
        const int textLeft = rect.left() + (rect.width() - textWidth) / 2;
        // Also skipped: text wider than its column, and columns that start past the footer's right
        // end.
        if (textWidth > rect.width() || textLeft < frozenEdge || rect.left() > width()) continue;
        out.push_back({c, rect, text});
    }
    return out;
}

// Measures and draws in the same bold font as cells(), so the fit test matches what is painted.
void ListFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), StudentListModel::fromBgr(kFooterColor));
    p.setPen(QColor(0x90, 0x98, 0xa8));
    // A separator line across the top of the footer.
    p.drawLine(0, 0, width(), 0);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    for (const Cell& cell : cells()) p.drawText(cell.rect, Qt::AlignCenter, cell.text);
}

// Order matters. The toolbar must exist before applyDeleteCommand and setEditMode use its buttons,
// and the context menu before the popup handler shows it.
StudentList::StudentList(TaskStore& store, Settings& settings, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      store_(store),
      settings_(settings),
      prompts_(prompts),
      model_(new StudentListModel(this)) {
    setObjectName(QStringLiteral("studentList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(toolbar_);

    view_ = new FrozenTableView(this);
    view_->setObjectName(QStringLiteral("db1"));
    view_->setModel(model_);
    view_->setFrozenCount(StudentListModel::kFrozenColumns);
    // The frozen columns are a separate view, so each view gets its own delegate; both ask the
    // same model which column is the gender column.
    view_->setItemDelegate(new GenderDelegate(model_, view_));
    view_->frozenView()->setItemDelegate(new GenderDelegate(model_, view_->frozenView()));
    view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With the row header hidden, the footer's x0 is only the frame width.
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setFixedHeight(kRowHeight);
    view_->horizontalHeader()->setDefaultSectionSize(kDefaultWidth);
    view_->horizontalHeader()->setSectionsMovable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    // The view does not sort by itself: the header only cycles the marker, and the sectionClicked
    // handler below sorts the model.
    view_->setSortingEnabled(false);
    view_->horizontalHeader()->setSortIndicatorShown(true);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->setAlternatingRowColors(true);
    QPalette pal = view_->palette();
    pal.setColor(QPalette::AlternateBase, StudentListModel::fromBgr(kAlternateColor));
    // Inactive highlight colours are copied from the active ones, so the selected row stays marked
    // when focus moves to the find box or a button.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    view_->setPalette(pal);
    view_->setWordWrap(false);
    view_->setTabKeyNavigation(true);
    // Both views use a custom menu, so the popup handler below serves clicks on frozen and
    // scrolling columns alike.
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->frozenView()->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(view_, 1);
    footer_ = new ListFooter(view_, model_, this);
    layout->addWidget(footer_);

    // A title click has cycled the sort marker already (the header does that, ascending first);
    // the list follows the marker.
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        const QHeaderView* h = view_->horizontalHeader();
        // Sorts only when the marker sits on the clicked column.
        if (h->sortIndicatorSection() != c) return;
        // The current student is remembered by id and found again after the sort; a zero id means
        // none is restored.
        const int stu = model_->stuId(currentRow());
        model_->sort(c, h->sortIndicatorOrder());
        view_->syncFrozen();
        if (stu) setCurrentRow(model_->rowOfStudent(stu));
    });
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int, int, int) { onSectionResized(); });
    // Enter in a cell editor posts the row and moves on to the next one, as Enter outside an editor does.
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(view_), static_cast<QAbstractItemView*>(view_->frozenView())})
        connect(v->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // SubmitModelCache is the hint a delegate gives when Enter closes an editor;
                    // Tab, Escape and focus loss give other hints and keep the row.
                    if (hint != QAbstractItemDelegate::SubmitModelCache) return;
                    const int row = currentRow();
                    // On the last row the cursor stays where it is.
                    if (row >= 0 && row + 1 < model_->rowCount()) setCurrentRow(row + 1);
                });
    connect(view_, &QTableView::doubleClicked, this, &StudentList::onDoubleClicked);
    connect(view_->frozenView(), &QTableView::doubleClicked, this, &StudentList::onDoubleClicked);
    // A press sets cellClicked_; the event filter clears it on every press first, so it stays true
    // only when the press hit a cell.
    connect(view_, &QTableView::pressed, this, [this] { cellClicked_ = true; });
    connect(view_->frozenView(), &QTableView::pressed, this, [this] { cellClicked_ = true; });
    // The title-row and cell-area filters reset cellClicked_, the filter on the view catches
    // Enter, and the one on label4_ shows the colour legend.
    view_->horizontalHeader()->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    view_->frozenView()->viewport()->installEventFilter(this);

    buildContextMenu();
    // An empty list gets no menu. A right-click on a cell makes that cell current in the main view
    // before the menu opens, so the commands act on the clicked row.
    auto popup = [this](QAbstractItemView* v, const QPoint& pos) {
        if (model_->rowCount() == 0) return;
        const QModelIndex idx = v->indexAt(pos);
        if (idx.isValid()) view_->setCurrentIndex(model_->index(idx.row(), std::max(idx.column(), 0)));
        pmSpmd_->popup(v->viewport()->mapToGlobal(pos));
    };
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& p) { popup(view_, p); });
    connect(view_->frozenView(), &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& p) { popup(view_->frozenView(), p); });
    // Starts in 选择模式: whole-row selection and no editing.
    setEditMode(false);
    applyDeleteCommand();
}

void StudentList::buildToolbar() {
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("pnlStuTop2"));
    // Groups of controls that belong together (modes, find, highlight, commands, scope, output)
    // flow from left to right and wrap onto more rows when the list is narrow.
    auto* flow = new FlowLayout(toolbar_);
    flow->setContentsMargins(6, 4, 6, 4);
    QHBoxLayout* h = nullptr;
    // Each call makes a new group widget and points h at its layout, so the addWidget calls that
    // follow land in that group. FlowLayout wraps whole groups.
    auto group = [&] {
        auto* g = new QWidget(toolbar_);
        h = new QHBoxLayout(g);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        flow->addWidget(g);
    };
    group();

    rbMode1_ = new QRadioButton(QStringLiteral("↖选择模式"), toolbar_);
    rbMode1_->setObjectName(QStringLiteral("rbMode1"));
    rbMode2_ = new QRadioButton(QStringLiteral("Ｉ编辑模式"), toolbar_);
    rbMode2_->setObjectName(QStringLiteral("rbMode2"));
    auto* modes = new QButtonGroup(toolbar_);
    modes->addButton(rbMode1_);
    modes->addButton(rbMode2_);
    rbMode1_->setChecked(true);
    // Only rbMode1_ is connected. As the two buttons are exclusive, checking either one toggles
    // rbMode1_, and the handler reads the state from rbMode2_.
    connect(rbMode1_, &QRadioButton::toggled, this, [this](bool) { setEditMode(rbMode2_->isChecked()); });
    h->addWidget(rbMode1_);
    h->addWidget(rbMode2_);

    group();
    h->addWidget(new QLabel(QStringLiteral("查找学生:"), toolbar_));
    edtFnStu_ = new QLineEdit(toolbar_);
    edtFnStu_->setObjectName(QStringLiteral("edtFnStu"));
    edtFnStu_->setPlaceholderText(QStringLiteral("输入姓名或拼音首个字母"));
    // Wide enough for the whole hint: the frame and the edit's own margins beside the text.
    edtFnStu_->setFixedWidth(edtFnStu_->fontMetrics().horizontalAdvance(edtFnStu_->placeholderText()) + 20);
    h->addWidget(edtFnStu_);
    btnFnStu_ = new QPushButton(QStringLiteral("查找 ←┘"), toolbar_);
    btnFnStu_->setObjectName(QStringLiteral("btnFnStu"));
    btnFnStu_->setToolTip(QStringLiteral("如“张三”只需录入“zs”。"));
    h->addWidget(btnFnStu_);
    // The button and Return both search onward from the current row.
    connect(btnFnStu_, &QPushButton::clicked, this, [this] { findStudent(edtFnStu_->text()); });
    connect(edtFnStu_, &QLineEdit::returnPressed, this, [this] { findStudent(edtFnStu_->text()); });

    group();

    label4_ = new QLabel(QStringLiteral("<u>高亮预设学生:</u>"), toolbar_);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->installEventFilter(this);
    h->addWidget(label4_);
    imgLight_ = new LightSwitch(toolbar_);
    imgLight_->setObjectName(QStringLiteral("imgLight"));
    connect(imgLight_, &LightSwitch::clicked, this, [this] {
        // Flips between 0 and 1 in the settings. The owner rebuilds the list so the highlight
        // colours follow.
        settings_.lightOpen = settings_.lightOpen == 1 ? 0 : 1;
        updateLightSwitch();
        emit rebuildRequested();
    });
    h->addWidget(imgLight_);

    group();

    // The manual move opens from here once its window exists.
    btnChnStu_ = new QPushButton(QStringLiteral("调班"), toolbar_);
    btnChnStu_->setObjectName(QStringLiteral("btnChnStu"));
    btnChnStu_->setToolTip(QStringLiteral("手工调动学生"));
    // Stays disabled until enableMoveCommands; applyDeleteCommand then also requires the in-school
    // scope.
    btnChnStu_->setEnabled(false);
    // The narrow button beside it: a list of moves from an Excel sheet.
    btnChnStuExcel_ = new QPushButton(QStringLiteral("▾"), toolbar_);
    btnChnStuExcel_->setObjectName(QStringLiteral("btnChnStuExcel"));
    btnChnStuExcel_->setToolTip(kBatchMoveEntry);
    // The width of the arrow glyph plus 14 px of frame.
    btnChnStuExcel_->setFixedWidth(btnChnStuExcel_->fontMetrics().horizontalAdvance(QStringLiteral("▾")) +
                                   14);
    btnChnStuExcel_->setEnabled(false);
    pmInputTiaoban_ = new QMenu(this);
    pmInputTiaoban_->setObjectName(QStringLiteral("pmInputTiaoban"));
    QAction* batch = pmInputTiaoban_->addAction(kBatchMoveEntry);
    batch->setObjectName(QStringLiteral("MenuItem1"));
    connect(batch, &QAction::triggered, this, &StudentList::batchMoveRequested);
    new MenuOnRelease(btnChnStuExcel_, pmInputTiaoban_);
    // No spacing between the two buttons, so they read as one split button.
    auto* moves = new QHBoxLayout;
    moves->setSpacing(0);
    moves->addWidget(btnChnStu_);
    moves->addWidget(btnChnStuExcel_);
    h->addLayout(moves);
    btnDel_ = new QPushButton(kDeleteCaption, toolbar_);
    btnDel_->setObjectName(QStringLiteral("btnDel"));
    connect(btnDel_, &QPushButton::clicked, this, &StudentList::deleteOrRestore);
    h->addWidget(btnDel_);

    group();

    rbZc_ = new QRadioButton(QStringLiteral("在校生"), toolbar_);
    rbZc_->setObjectName(QStringLiteral("rbZc"));
    rbDel_ = new QRadioButton(QStringLiteral("已删除学生"), toolbar_);
    rbDel_->setObjectName(QStringLiteral("rbDel"));
    auto* scopes = new QButtonGroup(toolbar_);
    scopes->addButton(rbZc_);
    scopes->addButton(rbDel_);
    rbZc_->setChecked(true);
    // Connected to clicked, not toggled, so setChecked in showStudentsInSchool requests no
    // rebuild.
    connect(rbZc_, &QRadioButton::clicked, this, [this] { emit rebuildRequested(); });
    connect(rbDel_, &QRadioButton::clicked, this, [this] { emit rebuildRequested(); });
    h->addWidget(rbZc_);
    h->addWidget(rbDel_);

    group();

    auto* btnOut = new QPushButton(QStringLiteral("导出"), toolbar_);
    btnOut->setObjectName(QStringLiteral("btnOut"));
    btnOut->setToolTip(QStringLiteral("导出为Excel表"));
    // Export and print stay disabled here and nothing is connected to them.
    btnOut->setEnabled(false);
    auto* btnPr = new QPushButton(QStringLiteral("打印"), toolbar_);
    btnPr->setObjectName(QStringLiteral("btnPr"));
    btnPr->setToolTip(QStringLiteral("打印"));
    btnPr->setEnabled(false);
    h->addWidget(btnOut);
    h->addWidget(btnPr);

    // Colour legend, shown while the mouse is over 高亮预设学生:
    lightNote_ = new QFrame(this);
    lightNote_->setObjectName(QStringLiteral("Panel_LightNote"));
    lightNote_->setFrameShape(QFrame::Box);
    lightNote_->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(lightNote_);
    v->setContentsMargins(8, 6, 8, 6);
    v->addWidget(new QLabel(QStringLiteral("颜色说明:"), lightNote_));
    // A textColor of 0 leaves the label in the default text colour.
    const struct {
        quint32 color;
        const char* text;
        quint32 textColor;
    } swatches[] = {{8454016, "预分到某班", 0},
                    {11783167, "不分到某班", 0},
                    {15263976, "暂不分班", 10987431},
                    {16771278, "被手动调整过", 0}};
    for (const auto& s : swatches) {
        auto* row = new QHBoxLayout;
        auto* sw = new QLabel(lightNote_);
        sw->setFixedSize(28, 16);
        sw->setStyleSheet(QStringLiteral("background:%1;border:1px solid #999;")
                              .arg(StudentListModel::fromBgr(s.color).name()));
        auto* lbl = new QLabel(QString::fromUtf8(s.text), lightNote_);
        if (s.textColor)
            lbl->setStyleSheet(
                QStringLiteral("color:%1;").arg(StudentListModel::fromBgr(s.textColor).name()));
        row->addWidget(sw);
        row->addWidget(lbl);
        row->addStretch(1);
        v->addLayout(row);
    }
    lightNote_->adjustSize();
    lightNote_->hide();
}

// Six move and preset entries, with undo inserted straight after the first. All of them stay
// disabled until enableMoveCommands.
void StudentList::buildContextMenu() {
    pmSpmd_ = new QMenu(this);
    pmSpmd_->setObjectName(QStringLiteral("pmSpmd"));
    const struct {
        const char* name;
        const char* text;
    } items[] = {{"mniChnStu", "调至..."}, {"N3", "预分班至..."}, {"N4", "不分班至..."},
                 {"N5", "暂不分班..."},    {"N6", "与人同班..."}, {"N7", "不与人同班..."}};
    for (const auto& it : items) {
        QAction* a = pmSpmd_->addAction(QString::fromUtf8(it.text));
        a->setObjectName(QString::fromUtf8(it.name));
        a->setEnabled(false);  // their windows come with the move and preset commands
        moveActions_ << a;
        // True only after the first entry, so undo sits right below 调至....
        if (moveActions_.size() == 1) {
            undoMoveAction_ = pmSpmd_->addAction(moves::kUndoTitle);
            undoMoveAction_->setObjectName(QStringLiteral("mniUndoMove"));
            undoMoveAction_->setShortcut(QKeySequence::Undo);
            undoMoveAction_->setShortcutContext(Qt::WindowShortcut);
            undoMoveAction_->setEnabled(false);
            addAction(undoMoveAction_);  // so that its shortcut works while the menu is closed
        }
    }
    pmSpmd_->addSeparator();
    deleteAction_ = pmSpmd_->addAction(kDeleteCaption);
    deleteAction_->setObjectName(QStringLiteral("mniDelStu"));
    connect(deleteAction_, &QAction::triggered, this, &StudentList::deleteOrRestore);
}

bool StudentList::deletedScope() const { return rbDel_->isChecked(); }

// Only sets the scope and the labels. A rebuild must follow from the caller, because setChecked
// does not fire clicked.
void StudentList::showStudentsInSchool() {
    rbZc_->setChecked(true);
    applyDeleteCommand();
}

bool StudentList::editMode() const { return rbMode2_->isChecked(); }

// Any open editor is committed before editability changes. Checking a radio button fires toggled,
// which runs this method again with the same value; the check here stops a further round.
void StudentList::setEditMode(bool on) {
    if (rbMode2_->isChecked() != on) (on ? rbMode2_ : rbMode1_)->setChecked(true);
    commitEdit();
    model_->setEditable(on);
    // Select mode picks whole rows; edit mode picks single cells.
    view_->setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed
                              : QAbstractItemView::NoEditTriggers);
    view_->syncFrozen();
    const QModelIndex cur = view_->currentIndex();
    // Re-selects the current index for the new mode: the whole row in select mode, only the cell
    // in edit mode.
    if (cur.isValid())
        view_->selectionModel()->select(cur,
                                        QItemSelectionModel::ClearAndSelect |
                                            (on ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Rows));
}

// Null checks are here because deleteAction_ is made after the toolbar. Move entries are hidden in
// the deleted scope, and each move button needs both its enable flag and the in-school scope.
void StudentList::applyDeleteCommand() {
    const bool deleted = rbDel_ && rbDel_->isChecked();
    btnDel_->setText(deleted ? kRestoreCaption : kDeleteCaption);
    btnDel_->setToolTip(deleted ? kRestoreHint : kDeleteHint);
    if (deleteAction_) deleteAction_->setText(deleted ? kRestoreCaption : kDeleteCaption);
    for (QAction* a : moveActions_) a->setVisible(!deleted);
    btnChnStu_->setEnabled(moveCommands_ && !deleted);
    btnChnStuExcel_->setEnabled(batchMoves_ && !deleted);
}

void StudentList::enableMoveCommands() {
    moveCommands_ = true;
    for (QAction* a : moveActions_) a->setEnabled(true);
    undoMoveAction_->setEnabled(true);
    applyDeleteCommand();
}

void StudentList::enableBatchMoves() {
    batchMoves_ = true;
    applyDeleteCommand();
}

// The model reset would resize sections; suppressing keeps that from being saved as the user's
// widths.
void StudentList::clear() {
    suppressWidths_ = true;
    model_->clear();
    suppressWidths_ = false;
}

// The command labels follow the scope even when no task is open. Without a student table, and
// after a DbError while loading, the list is left empty.
void StudentList::rebuild(const ListScope& scope) {
    applyDeleteCommand();
    if (!store_.isOpen() || !store_.hasStudentTable()) {
        clear();
        return;
    }
    scope_ = scope;
    suppressWidths_ = true;
    model_->setHighlight(settings_.lightOpen == 1);
    try {
        model_->load(store_.db(), scope, deletedScope());
    } catch (const DbError&) {
        model_->clear();
    }
    layoutColumns();
    suppressWidths_ = false;
    // The first row becomes current after every load that has rows.
    if (model_->rowCount() > 0) setCurrentRow(0);
    emit rebuilt();
}

// The flag is saved and restored, so this works both inside rebuild, where it is already set, and
// when called alone.
void StudentList::layoutColumns() {
    const bool wasSuppressed = suppressWidths_;
    suppressWidths_ = true;
    // Without classes the kind counts as 0. Columns below ColGrade and preset columns are hidden.
    // The grade column is hidden for kind 1 and up and the class column for kind 2 and up, so at
    // kind 1 only the class column of the two is shown.
    const int kind = store_.hasClasses() ? scope_.kind : 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        bool hidden = c < StudentListModel::ColGrade || model_->isPresetColumn(c);
        if (c == StudentListModel::ColGrade) hidden = kind >= 1;
        if (c == StudentListModel::ColClass) hidden = kind >= 2;
        view_->setColumnHidden(c, hidden);
        // Every layout gives every column its width afresh, hidden ones too (they keep it for when
        // they show again): a saved width, else the width of a new column. Nothing is taken over
        // from the last scope or the last task.
        const QString title = model_->columnTitle(c);
        if (widths_.contains(title))
            view_->setColumnWidth(c, widths_.value(title));
        else if (c == StudentListModel::ColName)
            view_->setColumnWidth(c, kNameWidth);
        else
            view_->setColumnWidth(c, std::max(newColumnWidth(c), kMinWidth));
    }
    const QHeaderView* h = view_->horizontalHeader();
    // Clears a sort marker left on a column that the new load no longer has.
    if (h->sortIndicatorSection() >= model_->columnCount())
        view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->syncFrozen();
    footer_->update();
    suppressWidths_ = wasSuppressed;
}

int StudentList::newColumnWidth(int column) const {
    if (column != StudentListModel::ColGrade && column != StudentListModel::ColClass) return kDefaultWidth;
    // Grade and class names are short texts of up to ten characters: wide enough for the longest.
    const QFontMetrics fm(view_->font());
    int widest = 0;
    // Each distinct text is measured once, however many rows repeat it.
    QSet<QString> seen;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QString text = model_->data(model_->index(r, column)).toString();
        if (!seen.contains(text)) {
            seen.insert(text);
            widest = std::max(widest, fm.horizontalAdvance(text));
        }
    }
    return std::clamp(widest + kCellPadding, kDefaultWidth, kMaxNewWidth);
}

std::vector<bool> StudentList::visibleColumns() const {
    std::vector<bool> v(model_->columnCount());
    for (int c = 0; c < model_->columnCount(); ++c) v[c] = !view_->isColumnHidden(c);
    return v;
}

// Cleared first, so a task without tableWidth starts with no widths from the last task. Rows come
// in id order, so a later row with the same colName wins.
void StudentList::loadColWidth() {
    widths_.clear();
    if (!store_.isOpen() || !store_.db().hasTable(QStringLiteral("tableWidth"))) return;
    for (Query q = store_.db().query(QStringLiteral("select colName,colWidth from tableWidth order by id"));
         q.next();)
        widths_.insert(q.text(0), q.intValue(1));
}

void StudentList::onSectionResized() {
    // No saving while the code itself is sizing columns, or while there is at most one column.
    if (suppressWidths_ || model_->columnCount() <= 1) return;
    saveColumnWidths();
}

// All widths are written in one transaction. A title already in widths_ is updated and a new one
// inserted, then added to the map, so a repeated title later in the loop updates instead of
// inserting again.
void StudentList::saveColumnWidths() {
    if (!store_.isOpen()) return;
    Database& db = store_.db();
    try {
        Transaction tx(db);
        for (int c = 0; c < model_->columnCount(); ++c) {
            const QString title = model_->columnTitle(c);
            // A hidden column keeps the width it had when it was last shown.
            int width = view_->isColumnHidden(c)
                            ? widths_.value(title, view_->horizontalHeader()->defaultSectionSize())
                            : view_->columnWidth(c);
            if (widths_.contains(title))
                db.exec(QStringLiteral("update tableWidth set colWidth=? where colName = ?"), {width, title});
            else
                db.exec(QStringLiteral("insert into tableWidth(colName,colWidth) values(?,?)"),
                        {title, width});
            widths_.insert(title, width);
        }
        tx.commit();
    } catch (const DbError&) {
        // Widths are a convenience; a failed write keeps the old ones.
    }
    // Reloads from the table, so widths_ holds what the table holds, also after a failed write.
    loadColWidth();
}

// -1 when nothing is current.
int StudentList::currentRow() const {
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Rows out of range are ignored. The current column is kept, falling back to the name column when
// there is none or it is hidden.
void StudentList::setCurrentRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : StudentListModel::ColName;
    if (view_->isColumnHidden(col)) col = StudentListModel::ColName;
    const QModelIndex idx = model_->index(row, col);
    view_->selectionModel()->setCurrentIndex(
        idx, QItemSelectionModel::ClearAndSelect |
                 (editMode() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Rows));
    view_->scrollTo(idx);
}

// Matches case-insensitively on the name or on GetPyChar of the name. The search starts after the
// current row and wraps around, so the current row is checked last. With 5 rows and current row 3
// it checks 4, 0, 1, 2, 3; with no current row it starts at 0; an empty list finds nothing.
bool StudentList::findStudent(const QString& text) {
    if (text.isEmpty()) return false;
    const QString needle = text.toUpper();
    const int n = model_->rowCount();
    const int start = currentRow();
    for (int step = 1; step <= n; ++step) {
        const int row = ((start < 0 ? -1 : start) + step) % n;
        const QString name = model_->name(row);
        if (name.toUpper().contains(needle) || GetPyChar(name).toUpper().contains(needle)) {
            setCurrentRow(row);
            layoutColumns();
            return true;
        }
    }
    layoutColumns();
    prompts_.message(kNotFound);
    return false;
}

// Any editor is committed first, so an open edit is written before the list reloads.
void StudentList::deleteOrRestore() {
    const int row = currentRow();
    if (row < 0 || row >= model_->rowCount() || !store_.isOpen()) return;
    commitEdit();
    const int id = model_->stuId(row);
    // State 0 becomes 1 and any other state becomes 0, so one command deletes in one scope and
    // restores in the other.
    const int newState = model_->state(row) == 0 ? 1 : 0;
    try {
        store_.db().exec(QStringLiteral("update stu set state=? where stuId=?"), {newState, id});
    } catch (const DbError& e) {
        prompts_.message(dbFailureMessage(e));
        return;
    }
    emit rebuildRequested();
    // The cursor stays at the same position (on the new last row when the last one went).
    if (model_->rowCount() > 0) setCurrentRow(std::min(row, model_->rowCount() - 1));
}

void StudentList::commitEdit() { view_->commitEditor(); }

// guiLight hides both the switch and its label; lightOpen only sets the switch's look.
void StudentList::updateLightSwitch() {
    imgLight_->setOn(settings_.lightOpen == 1);
    imgLight_->setVisible(settings_.guiLight);
    label4_->setVisible(settings_.guiLight);
}

void StudentList::onDoubleClicked(const QModelIndex& index) {
    // Ignores double-clicks that did not start with a press on a cell, such as one on the title
    // row.
    if (!cellClicked_ || !index.isValid()) return;
    if (!editMode()) {
        // In 选择模式 a move is requested for any row whose state is not 1, the state deleteOrRestore
        // gives a row of state 0.
        if (model_->rowCount() > 0 && model_->state(index.row()) != 1)
            emit moveRequested(model_->stuId(index.row()));
    }
    // In 编辑模式 the view starts editing the cell itself.
}

bool StudentList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label4_) {
        if (event->type() == QEvent::Enter) {
            // Places the legend 2 px below the label, in the list's own coordinates, since the
            // legend is a child of the list.
            const QPoint p = label4_->mapTo(this, QPoint(0, label4_->height() + 2));
            lightNote_->move(p);
            lightNote_->raise();
            lightNote_->show();
        } else if (event->type() == QEvent::Leave) {
            lightNote_->hide();
        }
    } else if (watched == view_->horizontalHeader()->viewport() &&
               event->type() == QEvent::MouseButtonPress) {
        cellClicked_ = false;  // a press in the title row is no cell click
    } else if ((watched == view_->viewport() || watched == view_->frozenView()->viewport()) &&
               event->type() == QEvent::MouseButtonPress) {
        cellClicked_ = false;  // set again by `pressed` when the press hit a cell
    } else if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter outside an editor is consumed here, so the view's own Enter handling does not run.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !view_->isEditing()) {
            // Enter moves to the next row.
            const int row = currentRow();
            if (row >= 0 && row + 1 < model_->rowCount()) setCurrentRow(row + 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qhfb
