/*
 * Shows the task's grades and classes as a tree and runs its new, rename, delete and find commands
 * against the task database. Each tree item is mirrored in three parallel vectors (item, kind, id)
 * kept in creation order, and each item stores its index under kIndexRole, so items and node
 * indices map both ways. rebuild() clears and refills all three from the ji and ban tables. The
 * structure commands write through treerules, then rebuild and emit structureChanged. The
 * updating_ flag marks changes made by code, so they neither count as user edits nor emit
 * nodeSelected.
 */
#include "shell/main/ClassTree.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "division/WorkingSet.h"
#include "shell/ShellWidgets.h"
#include "shell/main/ClassTreeRules.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

namespace {
const QString kRoot = QStringLiteral("全校");
const QString kUndivided = QStringLiteral("未分班");
const QString kDone = QStringLiteral("完成");
const QString kNewGrade = QStringLiteral("新建年级");
const QString kNewClass = QStringLiteral("新建班级");
const QString kNotFound = QStringLiteral("未找到");
// Item data role that holds the node's position in nodes_, kinds_ and ids_.
constexpr int kIndexRole = Qt::UserRole + 1;
}  // namespace

ClassTree::ClassTree(TaskStore& store, WorkingSet& ws, Prompts& prompts, QWidget* parent)
    : QWidget(parent), store_(store), ws_(ws), prompts_(prompts) {
    setObjectName(QStringLiteral("classTree"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlBanTop_ = new QWidget(this);
    pnlBanTop_->setObjectName(QStringLiteral("pnlBanTop"));
    auto* top = new QHBoxLayout(pnlBanTop_);
    top->setContentsMargins(4, 6, 4, 6);
    top->setSpacing(4);
    top->addWidget(new QLabel(QStringLiteral("查找类别:"), pnlBanTop_));
    edtFn_ = new QLineEdit(pnlBanTop_);
    edtFn_->setObjectName(QStringLiteral("edtFn"));
    edtFn_->setPlaceholderText(QStringLiteral("名称或拼音简码"));
    top->addWidget(edtFn_, 1);
    auto* btnFnBan = new QPushButton(QStringLiteral("查找 ←┘"), pnlBanTop_);
    btnFnBan->setObjectName(QStringLiteral("btnFnBan"));
    btnFnBan->setToolTip(QStringLiteral("如“初三”只需录入“cs”。"));
    top->addWidget(btnFnBan);
    connect(btnFnBan, &QPushButton::clicked, this, [this] { findNode(edtFn_->text()); });
    connect(edtFn_, &QLineEdit::returnPressed, this, [this] { findNode(edtFn_->text()); });
    layout->addWidget(pnlBanTop_);

    tvBan_ = new QTreeWidget(this);
    tvBan_->setObjectName(QStringLiteral("tvBan"));
    tvBan_->setHeaderHidden(true);
    tvBan_->setIndentation(19);
    tvBan_->setFrameShape(QFrame::NoFrame);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    tvBan_->setFont(f);
    tvBan_->setIconSize(QSize(18, 18));
    tvBan_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    QPalette pal = tvBan_->palette();
    // The inactive palette copies the active highlight, so the selected node stays marked when
    // focus leaves the tree.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    tvBan_->setPalette(pal);
    tvBan_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tvBan_, 1);
    connect(tvBan_, &QTreeWidget::itemSelectionChanged, this, &ClassTree::onSelectionChanged);
    // Any item change made outside updating_ is taken as the user's edit and kept for the
    // closeEditor handler.
    connect(tvBan_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!updating_) pendingEdit_ = item;
    });
    // The rename is judged once the editor has closed, so its messages never interrupt the editor.
    connect(tvBan_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // Cleared before use, so a later editor close without a new change judges nothing.
        QTreeWidgetItem* item = pendingEdit_;
        pendingEdit_ = nullptr;
        if (item) nodeEdited(item->data(0, kIndexRole).toInt(), item->text(0));
    });

    pnlBanBot_ = new QWidget(this);
    pnlBanBot_->setObjectName(QStringLiteral("pnlBanBot"));
    auto* bot = new QHBoxLayout(pnlBanBot_);
    bot->setContentsMargins(6, 6, 6, 6);
    bot->setSpacing(4);
    btnNewLb_ = new QPushButton(kNewClass, pnlBanBot_);
    btnNewLb_->setObjectName(QStringLiteral("btnNewLb"));
    btnNewLb_->setToolTip(QStringLiteral("新建班级"));
    btnRenLb_ = new QPushButton(QStringLiteral("重命名"), pnlBanBot_);
    btnRenLb_->setObjectName(QStringLiteral("btnRenLb"));
    btnRenLb_->setToolTip(QStringLiteral("对选中的年级或班级重命名"));
    btnDelLb_ = new QPushButton(QStringLiteral("删除"), pnlBanBot_);
    btnDelLb_->setObjectName(QStringLiteral("btnDelLb"));
    btnDelLb_->setToolTip(QStringLiteral("删除所选的年级或班级"));
    // The panel opens 233 pixels wide: let the buttons and the find box give way below their hints.
    for (QWidget* w : {static_cast<QWidget*>(btnNewLb_), static_cast<QWidget*>(btnRenLb_),
                       static_cast<QWidget*>(btnDelLb_), static_cast<QWidget*>(btnFnBan)})
        w->setMinimumWidth(56);
    edtFn_->setMinimumWidth(40);
    // The style's 80-pixel button minimum would leave the find box too narrow for its hint text.
    btnFnBan->setFixedWidth(btnFnBan->fontMetrics().horizontalAdvance(btnFnBan->text()) + 18);
    bot->addWidget(btnNewLb_);
    bot->addWidget(btnRenLb_);
    bot->addWidget(btnDelLb_);
    layout->addWidget(pnlBanBot_);
    connect(btnNewLb_, &QPushButton::clicked, this, &ClassTree::newNode);
    connect(btnRenLb_, &QPushButton::clicked, this, &ClassTree::renameSelected);
    connect(btnDelLb_, &QPushButton::clicked, this, &ClassTree::deleteSelected);

    menu_ = new QMenu(this);
    mniNewType_ = menu_->addAction(kNewClass);
    mniNewType_->setObjectName(QStringLiteral("mniNewType"));
    mniRenType_ = menu_->addAction(QStringLiteral("重命名"));
    mniRenType_->setObjectName(QStringLiteral("mniRenType"));
    mniDelType_ = menu_->addAction(QStringLiteral("删除"));
    mniDelType_->setObjectName(QStringLiteral("mniDelType"));
    connect(mniNewType_, &QAction::triggered, this, &ClassTree::newNode);
    connect(mniRenType_, &QAction::triggered, this, &ClassTree::renameSelected);
    connect(mniDelType_, &QAction::triggered, this, &ClassTree::deleteSelected);
    // A right click on an item makes it current first, so the menu acts on that node; on empty
    // space the menu acts on whatever is already selected.
    connect(tvBan_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (QTreeWidgetItem* item = tvBan_->itemAt(p)) tvBan_->setCurrentItem(item);
        menu_->popup(tvBan_->viewport()->mapToGlobal(p));
    });
    // Sets the buttons and the menu for the empty tree; with nothing selected all three commands
    // are disabled.
    onSelectionChanged();
}

void ClassTree::addNode(QTreeWidgetItem* parent, const QString& text, int kind, int id) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvBan_);
    item->setText(0, text);
    // The index is taken before push_back, so it equals the node's position once it is appended
    // below.
    item->setData(0, kIndexRole, static_cast<int>(nodes_.size()));
    // Built once for all nodes, with a second colour for the selected state.
    static const QIcon folder = [] {
        QIcon icon = glyphIcon(Glyph::OpenFolder, QColor(0xd0, 0x9a, 0x2a), 18);
        icon.addPixmap(glyphIcon(Glyph::OpenFolder, QColor(0x1e, 0x6f, 0xc8), 18).pixmap(18, 18),
                       QIcon::Selected);
        return icon;
    }();
    item->setIcon(0, folder);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (kind == 1 || kind == 2) flags |= Qt::ItemIsEditable;  // root and 未分班 keep their texts
    item->setFlags(flags);
    nodes_.push_back(item);
    kinds_.push_back(kind);
    ids_.push_back(id);
}

// The signal blocker silences the tree while it is cleared and refilled, and updating_ keeps
// onSelectionChanged from emitting nodeSelected; the buttons are still refreshed at the end.
// Without an open task the tree stays empty.
void ClassTree::rebuild() {
    updating_ = true;
    const QSignalBlocker block(tvBan_);
    tvBan_->clear();
    nodes_.clear();
    kinds_.clear();
    ids_.clear();
    if (!store_.isOpen()) {
        updating_ = false;
        onSelectionChanged();
        return;
    }
    // Reloaded on every rebuild, also when the task has no classes.
    ws_.loadBanData(store_.db());
    if (store_.hasClasses()) {
        addNode(nullptr, kRoot, 0, 0);
        QTreeWidgetItem* root = nodes_.front();
        QTreeWidgetItem* grade = nullptr;
        int lastJi = 0;
        // Rows come grouped by grade, and because the query joins ji to ban, a grade without a
        // class gets no node. When the grade id changes, the previous grade is closed with its 未分班
        // node and a new grade node opens. Rows (1,a), (1,b), (2,c) give root 0, grade 1 at index
        // 1, a at 2, b at 3, 未分班 at 4 with id -1, grade 2 at 5, c at 6, and 未分班 at 7 with id -2.
        for (Query q = store_.db().query(QStringLiteral(
                 "select ji.jiid,ji.jiName,ban.banid,ban.banName from ji,ban where ji.jiid=ban.jiid "
                 "order by ji.jiid,ban.banid"));
             q.next();) {
            const int jiid = q.intValue(0);
            if (!grade || jiid != lastJi) {
                if (grade) addNode(grade, kUndivided, 3, -lastJi);
                addNode(root, q.text(1), 1, jiid);
                grade = nodes_.back();
                lastJi = jiid;
            }
            addNode(grade, q.text(3), 2, q.intValue(2));
        }
        // Closes the last grade, which no later change of id does.
        if (grade) addNode(grade, kUndivided, 3, -lastJi);
        tvBan_->expandAll();
    }
    updating_ = false;
    onSelectionChanged();
}

// Out-of-range indices, -1 included, read as kind 0, id 0 and an empty text.
int ClassTree::nodeKind(int index) const { return index >= 0 && index < nodeCount() ? kinds_[index] : 0; }
int ClassTree::nodeId(int index) const { return index >= 0 && index < nodeCount() ? ids_[index] : 0; }
QString ClassTree::nodeText(int index) const {
    return index >= 0 && index < nodeCount() ? nodes_[index]->text(0) : QString();
}

// Linear search over every node; the first match wins.
int ClassTree::indexOf(int kind, int id) const {
    for (int i = 0; i < nodeCount(); ++i)
        if (kinds_[i] == kind && ids_[i] == id) return i;
    return -1;
}

int ClassTree::selectedIndex() const {
    const QList<QTreeWidgetItem*> sel = tvBan_->selectedItems();
    // Only the first selected item counts.
    return sel.isEmpty() ? -1 : sel.first()->data(0, kIndexRole).toInt();
}

void ClassTree::selectNode(int index) {
    if (index < 0 || index >= nodeCount()) return;
    tvBan_->setCurrentItem(nodes_[index]);
    nodes_[index]->setSelected(true);
    tvBan_->scrollToItem(nodes_[index]);
}

// The grade id is a grade node's id or the negated id of a 未分班 node, so both give the grade name:
// a 未分班 node with id -4 looks up jiName[4]. The root, a class, an out-of-range node or an id
// outside jiName leaves the name empty.
ListScope ClassTree::scopeOf(int index) const {
    ListScope s;
    if (index < 0 || index >= nodeCount()) return s;
    s.kind = kinds_[index];
    s.id = ids_[index];
    const int jiid = s.kind == 1 ? s.id : s.kind == 3 ? -s.id : 0;
    if (jiid > 0 && jiid < static_cast<int>(ws_.jiName.size())) s.gradeName = ws_.jiName[jiid];
    return s;
}

void ClassTree::onSelectionChanged() {
    const int i = selectedIndex();
    const int kind = nodeKind(i);
    // The root offers a new grade and every other node a new class; with nothing selected the
    // button keeps its last text but is disabled.
    if (i >= 0) btnNewLb_->setText(kind == 0 ? kNewGrade : kNewClass);
    btnNewLb_->setEnabled(i >= 0);
    // Only grades and classes can be renamed or deleted.
    const bool named = i >= 0 && (kind == 1 || kind == 2);
    btnRenLb_->setEnabled(named);
    btnDelLb_->setEnabled(named);
    mniNewType_->setText(btnNewLb_->text());
    mniNewType_->setEnabled(btnNewLb_->isEnabled());
    mniRenType_->setEnabled(named);
    mniDelType_->setEnabled(named);
    // Selection changes made during rebuilds stay silent.
    if (!updating_ && i >= 0) emit nodeSelected(i);
}

void ClassTree::reShowWeiFenBanStuNum(bool deleted) {
    // Before any student exists the list is not built and the nodes keep the "未分班" of the
    // rebuild: nothing is divided yet, so nothing reads "完成".
    if (!store_.isOpen() || nodes_.empty() || !store_.hasStudentTable()) return;
    // Marks these texts as written by code, so itemChanged records no edit.
    updating_ = true;
    // Every 未分班 node is first reset to 完成, then those with a count are overwritten. A grade
    // missing from the counts therefore reads 完成, and counts {3: 12} give grade 3's node the text
    // 未分班(12).
    for (int i = 0; i < nodeCount(); ++i)
        if (kinds_[i] == 3) nodes_[i]->setText(0, kDone);
    const QHash<int, int> counts = treerules::undividedCounts(store_.db(), deleted);
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const int i = indexOf(3, -it.key());
        if (i >= 0)
            nodes_[i]->setText(
                0, kUndivided + QLatin1Char('(') + QString::number(it.value()) + QLatin1Char(')'));
    }
    updating_ = false;
}

bool ClassTree::haveNoName() {
    // Starts at 1, skipping the root.
    for (int i = 1; i < nodeCount(); ++i) {
        if (nodes_[i]->text(0).contains(treerules::kUnnamed)) {
            selectNode(i);
            return true;
        }
    }
    return false;
}

// The search starts after the selected node and wraps around, ending on the selected node itself:
// with 8 nodes and node 5 selected it tries 6, 7, 0, … 5. Case is ignored by uppercasing both the
// needle and the texts, and a node also matches on its GetPyChar form.
bool ClassTree::findNode(const QString& text) {
    if (text.isEmpty()) return false;
    const QString needle = text.toUpper();
    const int n = nodeCount();
    const int start = selectedIndex() < 0 ? 0 : selectedIndex();
    for (int step = 1; step <= n; ++step) {
        const int i = (start + step) % n;
        const QString t = nodes_[i]->text(0);
        if (t.toUpper().contains(needle) || GetPyChar(t).toUpper().contains(needle)) {
            selectNode(i);
            return true;
        }
    }
    prompts_.message(kNotFound);
    return false;
}

// Selects the node, focuses the tree and opens the in-place editor; the edit ends in nodeEdited
// through the closeEditor handler.
void ClassTree::startEditing(int index) {
    if (index < 0 || index >= nodeCount()) return;
    selectNode(index);
    tvBan_->setFocus();
    tvBan_->editItem(nodes_[index], 0);
}

void ClassTree::newNode() {
    const int sel = selectedIndex();
    if (sel < 0 || !store_.isOpen()) return;
    int grade = -1;
    // Walks back from the selection to the nearest grade node. Each grade precedes its classes and
    // its 未分班 node in tree order, so a class or a 未分班 node finds its own grade. The root finds
    // none, and a new grade is made.
    for (int i = sel, steps = 0; i >= 0 && steps <= sel; --i, ++steps) {
        if (kinds_[i] == 1) {
            grade = i;
            break;
        }
    }
    Database& db = store_.db();
    if (grade < 0) {
        // The facts are refreshed before the rebuild, and the student data is reloaded after it.
        treerules::newGrade(db);
        store_.refreshFacts();
        rebuild();
        ws_.loadStuData(db);
        emit structureChanged();
        startEditing(nodeCount() - 3);  // the new grade, before its class and its 未分班 node
    } else {
        // The new class is found by its id after the rebuild, since node indices shift when a node
        // is inserted.
        const int banid = treerules::newClass(db, ids_[grade]);
        rebuild();
        emit structureChanged();
        startEditing(indexOf(2, banid));
    }
}

void ClassTree::renameSelected() {
    const int i = selectedIndex();
    if (i < 0 || (kinds_[i] != 1 && kinds_[i] != 2)) return;
    tvBan_->scrollToItem(nodes_[i]);
    startEditing(i);
}

// Whatever the outcome, the stored name is read back from the table, so the node shows what the
// database holds; updating_ keeps that setText from counting as another edit. The working set is
// reloaded only when the rename changed something, and gradeRenamed is sent only then, for a
// grade, once students exist.
void ClassTree::nodeEdited(int index, const QString& text) {
    if (index < 0 || index >= nodeCount() || !store_.isOpen()) return;
    const int kind = kinds_[index];
    if (kind != 1 && kind != 2) return;
    Database& db = store_.db();
    const int id = ids_[index];
    // Renaming a grade also depends on whether the student table exists.
    const treerules::Outcome out = kind == 1 ? treerules::renameGrade(db, store_.hasStudentTable(), id, text)
                                             : treerules::renameClass(db, id, text);
    const QString stored =
        kind == 1 ? db.scalar(QStringLiteral("select jiName from ji where jiid=?"), {id}).toString()
                  : db.scalar(QStringLiteral("select banName from ban where banid=?"), {id}).toString();
    updating_ = true;
    nodes_[index]->setText(0, stored);  // the cut name, or the old one after a refusal
    updating_ = false;
    if (!out.message.isEmpty()) prompts_.message(out.message);
    if (!out.changed) return;
    ws_.loadBanData(db);
    if (kind == 1 && store_.hasStudentTable()) emit gradeRenamed(index);
}

// The facts are refreshed before the rebuild, as after a new grade. The selection then moves to
// node 0, the root; if no node is left, nothing is selected, since selectNode ignores out-of-range
// indices.
void ClassTree::deleteSelected() {
    const int i = selectedIndex();
    if (i < 0 || !store_.isOpen() || (kinds_[i] != 1 && kinds_[i] != 2)) return;
    Database& db = store_.db();
    if (kinds_[i] == 2)
        treerules::delBan(db, store_.hasStudentTable(), ids_[i], prompts_);
    else
        treerules::delJi(db, store_.hasStudentTable(), ids_[i], prompts_);
    store_.refreshFacts();
    rebuild();
    emit structureChanged();
    selectNode(0);
}

}  // namespace qhfb
