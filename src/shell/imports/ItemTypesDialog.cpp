/*
 * Lists the items of a sheet in a three-column grid and lets the user switch each changeable item
 * between score, level and text. The third column holds the state the user edits: load writes it
 * from the items, the type box rewrites the selected row, and chosen reads the texts back into a
 * copy of the loaded items. An empty type cell marks an item that cannot change: the box is hidden
 * for that row and its cell is never written.
 */
#include "shell/imports/ItemTypesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("导入信息项属性");
const QString kScore = QStringLiteral("分数");
const QString kLevel = QStringLiteral("等次");
const QString kText = QStringLiteral("文字说明");
const QString kTypeOf = QStringLiteral("“%1”的类型：");
const QString kFixed = QStringLiteral("不可改变");
const QString kNote = QStringLiteral("信息项可作为分班的依据，\n请仔细选择正确类型。");

// An empty text is how the list marks an unchangeable item; any changeable type other than score
// or level is shown as text.
QString typeText(const ItemTyping& item) {
    if (!item.changeable) return {};
    if (item.type == kImportScore) return kScore;
    if (item.type == kImportLevel) return kLevel;
    return kText;
}
}  // namespace

ItemTypesDialog::ItemTypesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ItemTypesDialog"));
    setWindowTitle(kCaption);
    setModal(true);

    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("itemList"));
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("信息项"), QStringLiteral("类型")});
    list_->verticalHeader()->hide();
    // Cells are read-only, so the type column can only take the three texts the combo box offers.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setShowGrid(true);
    list_->setColumnWidth(0, 40);
    list_->setColumnWidth(1, 100);
    list_->setColumnWidth(2, 100);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setMinimumWidth(250);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("typeLabel"));
    label_->setWordWrap(true);
    typeBox_ = new QComboBox(this);
    typeBox_->setObjectName(QStringLiteral("typeBox"));
    // The order fixes the indices setSelectedType receives: 0 is score, 1 is level, 2 is text.
    typeBox_->addItems({kScore, kLevel, kText});
    // Stays hidden until a changeable row is selected.
    typeBox_->hide();
    auto* note = new QLabel(kNote, this);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setStyleSheet(QStringLiteral("color: #1f4e8c;"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    buttons->setOrientation(Qt::Vertical);

    auto* side = new QVBoxLayout;
    side->addWidget(label_);
    side->addWidget(typeBox_);
    side->addStretch(1);
    side->addWidget(note);
    side->addSpacing(12);
    side->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(side);
    setMinimumSize(470, 340);

    connect(list_, &QTableWidget::itemSelectionChanged, this, &ItemTypesDialog::showSelectedItem);
    // activated fires only on a choice made by the user, not on the setCurrentText in
    // showSelectedItem, so selecting a row never rewrites its type.
    connect(typeBox_, &QComboBox::activated, this, &ItemTypesDialog::setSelectedType);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The old rows are dropped before refilling, and the label and box are reset because no row is
// selected afterwards.
void ItemTypesDialog::load(const std::vector<ItemTyping>& items) {
    items_ = items;
    list_->clearSelection();
    list_->setRowCount(0);
    list_->setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r) {
        const QString texts[3] = {QString::number(r + 1), items[r].name, typeText(items[r])};
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem(texts[c]);
            cell->setTextAlignment(Qt::AlignCenter);
            list_->setItem(r, c, cell);
        }
    }
    label_->clear();
    typeBox_->hide();
}

// items is changed only when the window is accepted; after a cancel it stays exactly as it was
// passed.
bool ItemTypesDialog::decide(std::vector<ItemTyping>& items) {
    load(items);
    if (exec() != QDialog::Accepted) return false;
    items = chosen();
    return true;
}

// Starts from the loaded items, so names and changeable flags come back unchanged. An empty type
// cell matches none of the three texts and keeps its type. The loop stops at the shorter of the
// list and the items.
std::vector<ItemTyping> ItemTypesDialog::chosen() const {
    std::vector<ItemTyping> out = items_;
    for (int r = 0; r < int(out.size()) && r < list_->rowCount(); ++r) {
        const QString t = list_->item(r, 2)->text();
        if (t == kScore) out[r].type = kImportScore;
        if (t == kLevel) out[r].type = kImportLevel;
        if (t == kText) out[r].type = kImportText;
    }
    return out;
}

// Example: selecting 班级 (unchangeable) shows “班级”的类型：不可改变 with no box, while selecting 语文 shows
// the box set to 分数.
void ItemTypesDialog::showSelectedItem() {
    const QList<QTableWidgetItem*> sel = list_->selectedItems();
    if (sel.isEmpty()) {
        label_->clear();
        typeBox_->hide();
        return;
    }
    const int r = sel.first()->row();
    const QString type = list_->item(r, 2)->text();
    label_->setText(kTypeOf.arg(list_->item(r, 1)->text()) + (type.isEmpty() ? kFixed : QString()));
    typeBox_->setVisible(!type.isEmpty());
    if (!type.isEmpty()) typeBox_->setCurrentText(type);
}

// Does nothing with no selection or a negative index. The box is set as well, so a call from code
// shows the same choice the list takes. Unchangeable rows keep their empty cell.
void ItemTypesDialog::setSelectedType(int index) {
    const QList<QTableWidgetItem*> sel = list_->selectedItems();
    if (sel.isEmpty() || index < 0) return;
    typeBox_->setCurrentIndex(index);
    QTableWidgetItem* type = list_->item(sel.first()->row(), 2);
    if (!type->text().isEmpty()) type->setText(typeBox_->itemText(index));
}

}  // namespace qhfb
