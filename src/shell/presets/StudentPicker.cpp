/*
 * Lets the user pick students for one preset kind in a modal dialog. start() loads the in-school
 * rows into PickerModel, places the current row, sets the mode's texts and shows or hides the
 * class panel. Moving the current row refills the class choices (non-group modes) and the status
 * bar; double-clicks add students to a group draft; confirm() writes the preset and accepts.
 * pick() is start() plus exec(), and returns whether confirm stored anything. PickerModel keeps
 * the loaded rows unchanged and sorts only order_, a list of indexes into them.
 */
#include "shell/presets/StudentPicker.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Prompts.h"
#include "shell/FrozenTableView.h"
#include "shell/main/MainWindow.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {
const QString kFindLabel = QStringLiteral("查找:");
const QString kFindHint = QStringLiteral("输入姓名或拼音首个字母");
const QString kFindButton = QStringLiteral("查找←┘");
const QString kFindTip = QStringLiteral("如“夹克”只需录入“JK”。");
const QString kDoubleClickHint = QStringLiteral("提示：双击“姓名”添加。");
const QString kOk = QStringLiteral("确定");
const QString kCancel = QStringLiteral("取消");
const QString kNotFound = QStringLiteral("未找到");

struct ModeTexts {
    const char* caption;
    const char* panel;  // nullptr: the panel is hidden
};
// Hold-back needs no class or group, so its panel text is null and the panel is hidden.
ModeTexts textsOf(StudentPicker::Mode mode) {
    switch (mode) {
        case StudentPicker::Mode::PreAssign:
            return {"预分班至：", "预分班至："};
        case StudentPicker::Mode::Exclude:
            return {"不分班于哪班...", "不分班于哪班..."};
        case StudentPicker::Mode::HoldBack:
            return {"暂不分班：", nullptr};
        case StudentPicker::Mode::Together:
            return {"分至同一班：", "分至同一班："};
        case StudentPicker::Mode::Apart:
            return {"不要分为同班：", "不要分为同班："};
    }
    return {"", nullptr};
}
}  // namespace

// Starts with the identity order: view row i shows loaded row i until a sort.
void PickerModel::setRows(std::vector<PickerRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    order_.resize(static_cast<qsizetype>(rows_.size()));
    for (int i = 0; i < order_.size(); ++i) order_[i] = i;
    endResetModel();
}

int PickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int PickerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= order_.size()) return {};
    // Every cell and header is centred, whatever its column.
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    const PickerRow& r = row(index.row());
    switch (index.column()) {
        case ColStuId:
            return r.stuId;
        case ColGrade:
            return r.grade;
        case ColClass:
            return r.className;
        case ColName:
            return r.name;
    }
    return {};
}

QVariant PickerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    // Row numbers count view positions from 1 (section 0 shows 1), so they do not follow a student
    // when the rows are sorted.
    if (orientation == Qt::Vertical) return section + 1;  // row numbers
    static const char* const titles[] = {"stuId", "年级", "班级", "姓名"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void PickerModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    emit layoutAboutToBeChanged();
    // Numeric mode compares digit runs by value, so a class name with 2 sorts before one with 10.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    auto key = [&](int i) -> const QString& {
        const PickerRow& r = rows_[i];
        return column == ColGrade ? r.grade : column == ColClass ? r.className : r.name;
    };
    // A stable sort of the index list only. Equal keys keep their previous order, so sorting by
    // class after sorting by name leaves the names ordered within each class.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        // The stuId comparison yields -1, 0 or 1, in the same sense as collator.compare.
        const int c = column == ColStuId
                          ? (rows_[a].stuId < rows_[b].stuId ? -1 : rows_[a].stuId > rows_[b].stuId)
                          : collator.compare(key(a), key(b));
        // Descending uses c > 0 rather than negating the ascending test, so equal keys still
        // compare false and stay in order.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutChanged();
}

// Returns a view row, searched through order_, or -1 when the student is not listed.
int PickerModel::rowOfStudent(int stuId) const {
    for (int r = 0; r < order_.size(); ++r)
        if (rows_[order_[r]].stuId == stuId) return r;
    return -1;
}

StudentPicker::StudentPicker(MainWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("StudentPicker"));
    setModal(true);

    auto* findLabel = new QLabel(kFindLabel, this);
    searchEdit_ = new QLineEdit(this);
    searchEdit_->setObjectName(QStringLiteral("searchEdit"));
    searchEdit_->setPlaceholderText(kFindHint);
    // The filter catches Enter in the search box before the default OK button can confirm.
    searchEdit_->installEventFilter(this);
    findButton_ = new QPushButton(kFindButton, this);
    findButton_->setObjectName(QStringLiteral("findButton"));
    findButton_->setToolTip(kFindTip);
    findButton_->setAutoDefault(false);
    findLabel->setBuddy(searchEdit_);

    model_ = new PickerModel(this);
    grid_ = new FrozenTableView(this);
    grid_->setObjectName(QStringLiteral("studentGrid"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->frozenView()->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnHidden(PickerModel::ColStuId, true);
    grid_->setColumnWidth(PickerModel::ColGrade, 90);
    grid_->setColumnWidth(PickerModel::ColClass, 90);
    grid_->setColumnWidth(PickerModel::ColName, 100);
    // Freezes the first ColClass + 1 columns, which include the hidden stuId column, so 年级 and 班级
    // stay in view while scrolling.
    grid_->setFrozenCount(PickerModel::ColClass + 1);  // 年级 and 班级 stay in view

    classPanel_ = new QWidget(this);
    classPanel_->setObjectName(QStringLiteral("classPanel"));
    panelLabel_ = new QLabel(classPanel_);
    panelLabel_->setObjectName(QStringLiteral("panelLabel"));
    choiceList_ = new QListWidget(classPanel_);
    choiceList_->setObjectName(QStringLiteral("choiceList"));
    panelLabel_->setBuddy(choiceList_);
    auto* panel = new QVBoxLayout(classPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(panelLabel_);
    panel->addWidget(choiceList_, 1);
    classPanel_->setFixedWidth(170);

    hintLabel_ = new QLabel(kDoubleClickHint, this);
    hintLabel_->setObjectName(QStringLiteral("hintLabel"));
    okButton_ = new QPushButton(kOk, this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(kCancel, this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);

    auto* find = new QHBoxLayout;
    find->addWidget(findLabel);
    find->addWidget(searchEdit_, 1);
    find->addWidget(findButton_);
    auto* left = new QVBoxLayout;
    left->addLayout(find);
    left->addWidget(grid_, 1);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(12);
    middle->addLayout(left, 1);
    middle->addWidget(classPanel_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hintLabel_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 8);
    body->addLayout(middle, 1);
    body->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(statusBar_);

    connect(findButton_, &QPushButton::clicked, this, &StudentPicker::findStudent);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { currentChanged(); });
    connect(grid_, &QTableView::doubleClicked, this, &StudentPicker::pickCurrent);
    // The frozen columns are a separate view, so double-clicks there are connected too.
    connect(grid_->frozenView(), &QTableView::doubleClicked, this, &StudentPicker::pickCurrent);
    connect(choiceList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // In group modes the panel lists the picked members, and clicking one shows that student
        // in the status bar.
        if (groupMode()) showStudentAtBar(item->data(Qt::UserRole).toInt());
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &StudentPicker::sortByColumn);
    connect(okButton_, &QPushButton::clicked, this, &StudentPicker::confirm);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(searchEdit_, findButton_);
    setTabOrder(findButton_, grid_);
    setTabOrder(grid_, choiceList_);
    setTabOrder(choiceList_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    setMinimumSize(560, 420);
    resize(640, 520);
}

void StudentPicker::start(Mode mode, int stuId) {
    // While starting_ is set, the row changes fired by setRows and goToStudent do not run
    // currentChanged. It runs once at the end, after the mode texts are in place.
    starting_ = true;
    mode_ = mode;
    stored_ = false;
    // Every start begins with an empty group draft and an empty choice list, so nothing carries
    // over from the previous pick.
    draft_ = presets::GroupDraft();
    choiceList_->clear();
    statusBar_->clearMessage();
    statusBar_->setToolTip(QString());
    // No sort column is remembered after a reload, so the first header click sorts ascending.
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    model_->setRows(main_.store().isOpen() ? loadPickerRows(main_.store().db()) : std::vector<PickerRow>{});
    // Re-applied after the model reset from setRows.
    grid_->setColumnHidden(PickerModel::ColStuId, true);
    grid_->syncFrozen();
    goToStudent(stuId);

    const ModeTexts t = textsOf(mode);
    setWindowTitle(QString::fromUtf8(t.caption));
    classPanel_->setVisible(t.panel != nullptr);
    if (t.panel) panelLabel_->setText(QString::fromUtf8(t.panel));
    hintLabel_->setVisible(groupMode());
    starting_ = false;
    currentChanged();
    grid_->setFocus();
}

bool StudentPicker::pick(Mode mode, int stuId) {
    start(mode, stuId);
    exec();
    // True only when confirm() wrote a preset; cancelling or closing leaves it false.
    return stored_;
}

int StudentPicker::currentStudent() const {
    const int r = grid_->currentIndex().row();
    // Returns 0 when no row is current.
    return r >= 0 && r < model_->rowCount() ? model_->row(r).stuId : 0;
}

void StudentPicker::setCurrentRow(int row) {
    // Out-of-range rows, including -1 from rowOfStudent, are ignored, leaving the current row as
    // it was.
    if (row < 0 || row >= model_->rowCount()) return;
    // Selects the whole row, with the name column as the current cell.
    const QModelIndex idx = model_->index(row, PickerModel::ColName);
    grid_->selectionModel()->setCurrentIndex(idx,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(idx);
}

void StudentPicker::goToStudent(int stuId) {
    if (model_->rowCount() == 0) return;
    // An id of 0 or less opens on the first row, and an id that is not listed opens on the last
    // row.
    if (stuId <= 0) {
        setCurrentRow(0);
        return;
    }
    const int row = model_->rowOfStudent(stuId);
    setCurrentRow(row >= 0 ? row : model_->rowCount() - 1);
}

void StudentPicker::currentChanged() {
    if (starting_) return;
    const int stuId = currentStudent();
    // In group modes the choice list holds the picked members and is left alone here.
    if (!groupMode()) {
        // The classes of the student's own grade, in class id order.
        choiceList_->clear();
        if (stuId > 0 && main_.store().isOpen()) {
            for (const presets::ClassChoice& c : presets::classChoices(main_.store().db(), stuId)) {
                auto* item = new QListWidgetItem(c.name, choiceList_);
                item->setData(Qt::UserRole, c.banId);
            }
        }
    }
    showStudentAtBar(stuId);
}

void StudentPicker::showStudentAtBar(int stuId) {
    if (stuId <= 0 || !main_.store().isOpen()) return;
    const QString text = presets::studentBarText(main_.store().db(), stuId);
    statusBar_->showMessage(text);
    // The tooltip repeats the text so a long line can still be read in full.
    statusBar_->setToolTip(text);
}

bool StudentPicker::findStudent() {
    const QString text = searchEdit_->text();
    if (text.isEmpty()) return false;
    // Searches from the current row on, wrapping round to the start. -1 means no match, which
    // shows 未找到 and leaves the current row in place.
    const int row = model_->findNext(grid_->currentIndex().row(), text);
    grid_->setColumnHidden(PickerModel::ColStuId, true);
    if (row < 0) {
        main_.prompts().message(kNotFound);
        return false;
    }
    setCurrentRow(row);
    return true;
}

void StudentPicker::pickCurrent() {
    const int stuId = currentStudent();
    if (stuId <= 0) return;
    // For hold-back, a double-click confirms at once. For pre-assign and exclude it does nothing,
    // since a class must still be chosen.
    if (mode_ == Mode::HoldBack) {
        confirm();
        return;
    }
    if (!groupMode()) return;
    // The draft checks the student and grade and returns a refusal text, which is shown while the
    // student is left out of the list.
    const QString refusal = draft_.add(stuId, model_->row(grid_->currentIndex().row()).grade);
    if (!refusal.isEmpty()) {
        main_.prompts().message(refusal);
        return;
    }
    // A student picked twice is listed once.
    for (int i = 0; i < choiceList_->count(); ++i)
        if (choiceList_->item(i)->data(Qt::UserRole).toInt() == stuId) return;
    auto* item = new QListWidgetItem(model_->row(grid_->currentIndex().row()).name, choiceList_);
    item->setData(Qt::UserRole, stuId);
}

// Stores the preset for the current mode and closes with accept. Any check that fails returns
// early, leaving the dialog open and nothing written.
void StudentPicker::confirm() {
    const int stuId = currentStudent();
    if (!main_.store().isOpen()) return;
    Database& db = main_.store().db();
    switch (mode_) {
        case Mode::PreAssign:
        case Mode::Exclude: {
            QListWidgetItem* cls = choiceList_->currentItem();
            // The class must be both current and selected; otherwise kChooseClass is shown and the
            // dialog stays open.
            if (stuId <= 0 || !cls || !cls->isSelected()) {
                main_.prompts().message(presets::kChooseClass);
                return;
            }
            const int banId = cls->data(Qt::UserRole).toInt();
            if (mode_ == Mode::PreAssign)
                presets::setPreAssignment(db, stuId, banId);
            else
                presets::setExclusion(db, stuId, banId);
            break;
        }
        case Mode::HoldBack:
            if (stuId <= 0) return;
            presets::setHoldBack(db, stuId);
            break;
        case Mode::Together:
        case Mode::Apart:
            // A draft that cannot form a group is refused without a message.
            if (!draft_.canCreate()) return;
            presets::createGroup(
                db, mode_ == Mode::Together ? presets::GroupKind::Together : presets::GroupKind::Apart,
                draft_.members());
            break;
    }
    stored_ = true;
    accept();
}

void StudentPicker::sortByColumn(int column) {
    // Clicking the same ascending column turns it descending; any other click sorts ascending. For
    // example, 姓名 clicked three times sorts ascending, descending, then ascending.
    sortOrder_ =
        column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    const int stu = currentStudent();
    grid_->horizontalHeader()->setSortIndicator(column, sortOrder_);
    model_->sort(column, sortOrder_);
    grid_->syncFrozen();
    // Keeps the same student current after the rows are reordered.
    if (stu) setCurrentRow(model_->rowOfStudent(stu));
}

bool StudentPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchEdit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Returning true stops the key here, so Enter in the search box never reaches the
            // default OK button.
            findStudent();  // Enter searches and goes no further
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qhfb
