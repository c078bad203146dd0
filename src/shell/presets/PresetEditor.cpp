/*
 * Shows the five preset lists of the division side by side in one modal dialog. Each column is
 * built from one row of kLists, and its buttons capture that row's kind. Every showing runs
 * prepare(), which reloads the working set's preset data and refills all lists from
 * presets::presetLists. Adding goes through the StudentPicker and deleting writes to the database
 * inside one transaction; both then reload the working set, refill the affected lists and set
 * changed_. Import only emits importRequested, and done() re-lists the main window when changed_
 * is set.
 */
#include "shell/presets/PresetEditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "exchange/PresetSheets.h"
#include "shell/main/MainWindow.h"
#include "shell/presets/ClassCapsDialog.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("分班预设（自动分班规则）");
const QString kAdd = QStringLiteral("添加...");
const QString kDelete = QStringLiteral("删除");
const QString kImport = QStringLiteral("导入..");
const QString kExport = QStringLiteral("导出..");
const QString kCaps = QStringLiteral("强制预设各班人数...");
const QString kClose = QStringLiteral("关闭 (&C)");
const QString kNote = QStringLiteral("预设会在自动分班时生效。");

// The lists in window order, with their labels and control names.
struct ListDef {
    // A PresetEditor::Kind value, which is also what the column's buttons pass on.
    int kind;
    const char* label;
    const char* name;
    // The picker mode that 添加... opens for this list.
    StudentPicker::Mode mode;
};
// Left-to-right column order. The kinds are not contiguous (HoldBack is 6), so a kind cannot index
// columns_ directly and slot() maps it: for example 6 gives slot 2.
const ListDef kLists[] = {
    {PresetEditor::PreAssign, "预分班至:", "preAssign", StudentPicker::Mode::PreAssign},
    {PresetEditor::Exclude, "不分到哪班:", "exclude", StudentPicker::Mode::Exclude},
    {PresetEditor::HoldBack, "暂不分班:", "holdBack", StudentPicker::Mode::HoldBack},
    {PresetEditor::Together, "分为同一班:", "together", StudentPicker::Mode::Together},
    {PresetEditor::Apart, "不要分为同班:", "apart", StudentPicker::Mode::Apart},
};

// Any kind that matches no case, even an invalid one, falls through to the apart list.
const QList<presets::PresetEntry>& entriesOf(const presets::PresetLists& lists, int kind) {
    switch (kind) {
        case PresetEditor::PreAssign:
            return lists.preAssign;
        case PresetEditor::Exclude:
            return lists.exclude;
        case PresetEditor::HoldBack:
            return lists.holdBack;
        case PresetEditor::Together:
            return lists.together;
        default:
            return lists.apart;
    }
}
// Entries of these two lists carry a group number rather than a student id.
bool isGroupList(int kind) { return kind == PresetEditor::Together || kind == PresetEditor::Apart; }
}  // namespace

PresetEditor::PresetEditor(MainWindow& main, StudentPicker& picker, ClassCapsDialog& caps, QWidget* parent)
    : QDialog(parent), main_(main), picker_(picker), caps_(caps) {
    setObjectName(QStringLiteral("PresetEditor"));
    setWindowTitle(kCaption);
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // The last widget given a tab position, so the tab order runs through each column's list, add,
    // delete, import and export before moving to the next column.
    QWidget* previous = nullptr;
    for (int i = 0; i < 5; ++i) {
        const ListDef& d = kLists[i];
        const QString name = QString::fromLatin1(d.name);
        Column& c = columns_[i];
        auto* label = new QLabel(QString::fromUtf8(d.label), this);
        c.list = new QListWidget(this);
        c.list->setObjectName(name + QStringLiteral("List"));
        c.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        c.list->setMinimumWidth(150);
        label->setBuddy(c.list);
        // Each button's object name is the list name plus a suffix, for example
        // "preAssignAddButton". Turning auto-default off keeps Enter for the close button, which
        // is the dialog default.
        auto button = [&](const QString& text, const QString& suffix) {
            auto* b = new QPushButton(text, this);
            b->setObjectName(name + suffix);
            b->setAutoDefault(false);
            return b;
        };
        c.add = button(kAdd, QStringLiteral("AddButton"));
        c.del = button(kDelete, QStringLiteral("DeleteButton"));
        c.import = button(kImport, QStringLiteral("ImportButton"));
        c.exportButton = button(kExport, QStringLiteral("ExportButton"));
        auto* buttons = new QGridLayout;
        buttons->setSpacing(4);
        buttons->addWidget(c.add, 0, 0);
        buttons->addWidget(c.del, 0, 1);
        buttons->addWidget(c.import, 1, 0);
        buttons->addWidget(c.exportButton, 1, 1);
        grid->addWidget(label, 0, i);
        grid->addWidget(c.list, 1, i);
        grid->addLayout(buttons, 2, i);
        grid->setColumnStretch(i, 1);

        // Copied out of the table row so each lambda captures the kind by value.
        const int kind = d.kind;
        connect(c.add, &QPushButton::clicked, this, [this, kind] { addPreset(kind); });
        connect(c.del, &QPushButton::clicked, this, [this, kind] { deleteSelected(kind); });
        connect(c.import, &QPushButton::clicked, this, [this, kind] { emit importRequested(kind); });
        connect(c.exportButton, &QPushButton::clicked, this, [this, kind] { exportList(kind); });
        for (QWidget* w :
             {static_cast<QWidget*>(c.list), static_cast<QWidget*>(c.add), static_cast<QWidget*>(c.del),
              static_cast<QWidget*>(c.import), static_cast<QWidget*>(c.exportButton)}) {
            // The first list has no predecessor, so the chain only starts from the second widget.
            if (previous) setTabOrder(previous, w);
            previous = w;
        }
    }
    grid->setRowStretch(1, 1);

    capsButton_ = new QPushButton(kCaps, this);
    capsButton_->setObjectName(QStringLiteral("capsButton"));
    capsButton_->setAutoDefault(false);
    closeButton_ = new QPushButton(kClose, this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setDefault(true);
    closeButton_->setMinimumWidth(100);
    auto* note = new QLabel(kNote, this);
    note->setObjectName(QStringLiteral("noteLabel"));
    // After the loop, previous is the last column's export button, so caps and close come last in
    // the tab order.
    setTabOrder(previous, capsButton_);
    setTabOrder(capsButton_, closeButton_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(capsButton_);
    bottom->addSpacing(16);
    bottom->addWidget(note);
    bottom->addStretch(1);
    bottom->addWidget(closeButton_);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    statusBar_->showMessage(presets::kPriorityLine);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 8);
    body->setSpacing(10);
    body->addLayout(grid, 1);
    body->addLayout(bottom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(statusBar_);

    connect(capsButton_, &QPushButton::clicked, this, &PresetEditor::editCaps);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumSize(900, 460);
    resize(980, 520);
}

// Linear search of kLists, returning -1 for a kind with no row. Every Kind enumerator has a row,
// so the accessors below always receive a valid slot.
int PresetEditor::slot(int kind) const {
    for (int i = 0; i < 5; ++i)
        if (kLists[i].kind == kind) return i;
    return -1;
}

QListWidget* PresetEditor::list(Kind kind) const { return columns_[slot(kind)].list; }
QPushButton* PresetEditor::addButton(Kind kind) const { return columns_[slot(kind)].add; }
QPushButton* PresetEditor::deleteButton(Kind kind) const { return columns_[slot(kind)].del; }
QPushButton* PresetEditor::importButton(Kind kind) const { return columns_[slot(kind)].import; }
QPushButton* PresetEditor::exportButton(Kind kind) const { return columns_[slot(kind)].exportButton; }

// Reads the UserRole value of each item in display order: student ids for lists 1, 2 and 6, group
// numbers for 3 and 4.
QList<int> PresetEditor::entryIds(Kind kind) const {
    QList<int> ids;
    const QListWidget* l = list(kind);
    for (int i = 0; i < l->count(); ++i) ids << l->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

void PresetEditor::showEvent(QShowEvent* event) {
    // Runs before the base class so the lists are already filled when the dialog appears.
    prepare();
    QDialog::showEvent(event);
}

void PresetEditor::prepare() {
    changed_ = false;
    // 导入.. opens the preset import window only where that window listens.
    const bool importing = isSignalConnected(QMetaMethod::fromSignal(&PresetEditor::importRequested));
    for (const Column& c : columns_) c.import->setEnabled(importing);
    // With no open store the working set is left as is, and fillAll shows empty lists.
    if (main_.store().isOpen()) main_.workingSet().loadStuTeshu(main_.store().db());
    fillAll();
}

void PresetEditor::fill(int kind, const presets::PresetLists& lists) {
    const int i = slot(kind);
    if (i < 0) return;
    QListWidget* l = columns_[i].list;
    // Each new item is created with the list as its parent, which adds it to the list, so clearing
    // first avoids doubled entries.
    l->clear();
    for (const presets::PresetEntry& e : entriesOf(lists, kind)) {
        auto* item = new QListWidgetItem(e.text, l);
        // Group lists remember the group number, the others the student.
        item->setData(Qt::UserRole, isGroupList(kind) ? e.z : e.stuId);
    }
    if (l->count() > 0) l->setCurrentRow(0);
}

void PresetEditor::fillAll() {
    const presets::PresetLists lists =
        main_.store().isOpen() ? presets::presetLists(main_.workingSet()) : presets::PresetLists{};
    for (const ListDef& d : kLists) fill(d.kind, lists);
}

void PresetEditor::reload() {
    if (main_.store().isOpen()) main_.workingSet().loadStuTeshu(main_.store().db());
    fillAll();
    // Set unconditionally, so closing afterwards always re-lists the main window.
    changed_ = true;
}

void PresetEditor::addPreset(int kind) {
    const int i = slot(kind);
    if (i < 0 || !main_.store().isOpen()) return;
    // This call blocks until the picker closes. A student id of 0 makes the picker start on its
    // first row.
    const bool stored = picker_.pick(kLists[i].mode, 0);
    // The working set is reloaded even when the picker was cancelled, so the lists always match
    // the database.
    main_.workingSet().loadStuTeshu(main_.store().db());
    const presets::PresetLists lists = presets::presetLists(main_.workingSet());
    // A pre-assignment may clear an exclusion and the other way round; groups share one table.
    if (kind == PreAssign || kind == Exclude) {
        fill(PreAssign, lists);
        fill(Exclude, lists);
    } else if (isGroupList(kind)) {
        fill(Together, lists);
        fill(Apart, lists);
    } else {
        fill(kind, lists);
    }
    if (stored) changed_ = true;
}

void PresetEditor::deleteSelected(int kind) {
    const int i = slot(kind);
    if (i < 0 || !main_.store().isOpen()) return;
    QListWidget* l = columns_[i].list;
    QList<int> ids;
    // Collects the ids of the selected items in row order. With nothing selected, nothing is
    // written.
    for (int r = 0; r < l->count(); ++r)
        if (l->item(r)->isSelected()) ids << l->item(r)->data(Qt::UserRole).toInt();
    if (ids.isEmpty()) return;
    Database& db = main_.store().db();
    {
        Transaction tx(db);
        for (int id : ids) {
            switch (kind) {
                case PreAssign:
                    presets::clearPreAssignment(db, id);
                    break;
                case Exclude:
                    presets::clearExclusion(db, id);
                    break;
                case HoldBack:
                    presets::clearHoldBack(db, id);
                    break;
                default:
                    // Together and Apart both store group numbers, so one deleteGroup call serves
                    // both lists.
                    presets::deleteGroup(db, id);
                    break;
            }
        }
        tx.commit();
    }
    main_.workingSet().loadStuTeshu(db);
    fill(kind, presets::presetLists(main_.workingSet()));
    changed_ = true;
}

void PresetEditor::exportList(int kind) {
    if (!main_.store().isOpen()) return;
    // Kind numbers are the import window's kinds, which lets them be cast straight to PresetKind.
    // An empty returned path means nothing is reported or shown.
    const QString path = exportPresets(main_.store().db(), static_cast<PresetKind>(kind), main_.prompts());
    if (path.isEmpty()) return;
    main_.tell(QStringLiteral("已导出到 ") + path);
    main_.showInFileManager(path);
}

void PresetEditor::editCaps() { caps_.exec(); }

// Overridden so that closing by button, by Escape and by reject all take this path. The flag is
// cleared so a later close without changes does not re-list.
void PresetEditor::done(int result) {
    // The list's colours show presets: list again, keeping the current student.
    if (changed_ && main_.store().isOpen()) main_.reshowDbAndGoStuid();
    changed_ = false;
    QDialog::done(result);
}

}  // namespace qhfb
