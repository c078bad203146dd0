/*
 * Runs a two-step batch edit of student data in a modal window. Step one writes a template
 * workbook of the list items the user ticks. Step two reads a filled-in workbook, checks it
 * against the task's database and shows each cell's error or change in a coloured grid. The window
 * stays narrow with only the step panel until a sheet checks out, when setWide reveals the result
 * grid. check_ is the shared state: loadSheet fills it, confirmImport applies it only when both
 * its ok and okEnabled flags are set, and prepare and done clear it together with the grid.
 */
#include "shell/imports/BatchModifyDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Prompts.h"
#include "exchange/Workbook.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/PreviewTable.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("批量修改导入");
const QString kShowFields = QStringLiteral("第一步：生成表模");
const QString kNoStudents = QStringLiteral("第一步：没有可以导出的学生");
const QString kRewrite = QStringLiteral("重新生成表模");
const QString kChooseEntries = QStringLiteral("选择生成表模的信息项：");
const QString kCreate = QStringLiteral("第一步：选择信息生成表模");
const QString kWritten = QStringLiteral("第一步表模已生成");
const QString kImport = QStringLiteral("第二步：选择文件导入");
const QString kImportAgain = QStringLiteral("重新选择文件导入");
const QString kOkDesign = QStringLiteral("　确认导入！");
const QString kOpenTitle = QStringLiteral("导入信息修改数据");
const QString kNotFound = QStringLiteral("未发现");
const QString kGrade = QStringLiteral("年级");
const QString kHint = QStringLiteral(
    "建议：您可以在导入前将不需要改动的学生数据在Excel表格中删除，\n　　　仅保留需要修改的学生信息，以避免误"
    "操作。");
const QString kErrorPrefix = QStringLiteral("错:");

// Reads the low byte as red, the next as green and bits 16 to 23 as blue, so 0x0000FF gives pure
// red and 0xFF0000 pure blue.
QColor bgr(quint32 c) { return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)); }

// A fixed 22-pixel swatch of the colour with a grey border, used as the legend's key.
QLabel* square(quint32 color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(22, 22);
    l->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #999;").arg(bgr(color).name()));
    return l;
}
}  // namespace

BatchModifyDialog::BatchModifyDialog(MainWindow& w) : QDialog(&w), w_(w) {
    setObjectName(QStringLiteral("BatchModifyDialog"));
    setWindowTitle(kCaption);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Left side: the two steps.
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("stepPanel"));
    left->setFixedWidth(kNarrowWidth - 20);
    showFieldsButton_ = new QPushButton(kShowFields, left);
    showFieldsButton_->setObjectName(QStringLiteral("showFieldsButton"));
    fieldPanel_ = new QWidget(left);
    fieldPanel_->setObjectName(QStringLiteral("fieldPanel"));
    auto* chooseLabel = new QLabel(kChooseEntries, fieldPanel_);
    entries_ = new QListWidget(fieldPanel_);
    entries_->setObjectName(QStringLiteral("entryList"));
    chooseLabel->setBuddy(entries_);
    auto* allButton = new QPushButton(QStringLiteral("全选"), fieldPanel_);
    allButton->setObjectName(QStringLiteral("selectAllButton"));
    auto* noneButton = new QPushButton(QStringLiteral("不选"), fieldPanel_);
    noneButton->setObjectName(QStringLiteral("selectNoneButton"));
    createTemplateButton_ = new QPushButton(kCreate, fieldPanel_);
    createTemplateButton_->setObjectName(QStringLiteral("createTemplateButton"));
    auto* fieldLayout = new QGridLayout(fieldPanel_);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->addWidget(chooseLabel, 0, 0, 1, 2);
    fieldLayout->addWidget(entries_, 1, 0, 3, 1);
    fieldLayout->addWidget(allButton, 1, 1);
    fieldLayout->addWidget(noneButton, 2, 1, Qt::AlignTop);
    fieldLayout->addWidget(createTemplateButton_, 4, 0, 1, 2);
    writtenLabel_ = new QLabel(kWritten, left);
    writtenLabel_->setObjectName(QStringLiteral("templateWrittenLabel"));
    writtenLabel_->setStyleSheet(QStringLiteral("color: #1a7f37;"));
    importButton_ = new QPushButton(kImport, left);
    importButton_->setObjectName(QStringLiteral("importButton"));
    okButton_ = new QPushButton(kOkDesign, left);
    okButton_->setObjectName(QStringLiteral("okButton"));
    for (QPushButton* b : {showFieldsButton_, createTemplateButton_, importButton_, okButton_})
        b->setMinimumHeight(36);
    auto* hint = new QLabel(kHint, left);
    hint->setObjectName(QStringLiteral("hintLabel"));
    hint->setStyleSheet(QStringLiteral("color: #555;"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(showFieldsButton_);
    leftLayout->addWidget(fieldPanel_, 1);
    leftLayout->addWidget(writtenLabel_);
    leftLayout->addStretch(0);
    leftLayout->addWidget(importButton_);
    leftLayout->addWidget(okButton_);
    leftLayout->addStretch(0);
    leftLayout->addWidget(hint);

    // Right side: the result grid with its legend.
    resultPanel_ = new QWidget(this);
    resultPanel_->setObjectName(QStringLiteral("resultPanel"));
    grid_ = new PreviewTable(resultPanel_);
    grid_->setObjectName(QStringLiteral("resultGrid"));
    grid_->previewModel()->setCentred(true);
    // Column 0 and empty cells get an invalid colour, so only filled data cells are tinted; a cell
    // whose text starts with kErrorPrefix takes the error colour and any other filled cell the
    // change colour.
    grid_->previewModel()->setCellColor([](int, int col, const QString& text) -> QColor {
        if (col == 0 || text.isEmpty()) return {};
        return bgr(text.startsWith(kErrorPrefix) ? kBatchErrorColor : kBatchChangeColor);
    });
    grid_->setMinimumWidth(260);
    grid_->horizontalHeader()->setDefaultSectionSize(70);
    auto* legend = new QVBoxLayout;
    legend->setSpacing(4);
    // count is taken by reference so the lambda stores the new label in errorCount_ or
    // changeCount_; both start with the kNotFound text until a sheet is checked.
    auto addLegend = [&](quint32 color, const QString& text, QLabel*& count, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(square(color, resultPanel_));
        row->addWidget(new QLabel(text, resultPanel_));
        row->addStretch(1);
        legend->addLayout(row);
        count = new QLabel(kNotFound, resultPanel_);
        count->setObjectName(QString::fromLatin1(name));
        legend->addWidget(count);
        legend->addSpacing(14);
    };
    addLegend(kBatchErrorColor, QStringLiteral("错误"), errorCount_, "errorCountLabel");
    addLegend(kBatchChangeColor, QStringLiteral("修改"), changeCount_, "changeCountLabel");
    legend->addStretch(1);
    auto* rightLayout = new QHBoxLayout(resultPanel_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(grid_, 1);
    rightLayout->addLayout(legend);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(left);
    layout->addWidget(resultPanel_, 1);
    // Tab runs down the left steps in visual order, then into the result grid.
    setTabOrder(showFieldsButton_, entries_);
    setTabOrder(entries_, allButton);
    setTabOrder(allButton, noneButton);
    setTabOrder(noneButton, createTemplateButton_);
    setTabOrder(createTemplateButton_, importButton_);
    setTabOrder(importButton_, okButton_);
    setTabOrder(okButton_, grid_);

    connect(showFieldsButton_, &QPushButton::clicked, this, &BatchModifyDialog::showFields);
    connect(allButton, &QPushButton::clicked, this, &BatchModifyDialog::selectAll);
    connect(noneButton, &QPushButton::clicked, this, &BatchModifyDialog::selectNone);
    connect(entries_, &QListWidget::itemDoubleClicked, this, &BatchModifyDialog::toggleEntry);
    connect(createTemplateButton_, &QPushButton::clicked, this, &BatchModifyDialog::createTemplate);
    connect(importButton_, &QPushButton::clicked, this, &BatchModifyDialog::importSheet);
    connect(okButton_, &QPushButton::clicked, this, &BatchModifyDialog::confirmImport);
    // Builds the entry list and step buttons once here; run calls prepare again so every opening
    // starts from the same state.
    prepare();
}

// The window height is kept at no less than 520 in both modes. Narrow pins the width at
// kNarrowWidth (470) by setting the minimum and maximum alike. Wide must lift that maximum again
// before it can grow to kWideWidth (844) or keep a wider width the user already has.
void BatchModifyDialog::setWide(bool wide) {
    resultPanel_->setVisible(wide);
    const int height = std::max(this->height(), 520);
    if (wide) {
        setMinimumSize(kWideWidth, 520);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(std::max(width(), kWideWidth), height);
    } else {
        setMinimumSize(kNarrowWidth, 520);
        setMaximumWidth(kNarrowWidth);
        resize(kNarrowWidth, height);
    }
}

void BatchModifyDialog::prepare() {
    check_ = BatchCheck{};
    grid_->setGrid(PreviewGrid{});
    setWide(false);
    writtenLabel_->hide();
    fieldPanel_->hide();
    okButton_->hide();
    okButton_->setText(kOkDesign);
    showFieldsButton_->show();
    // Without an open task that has a student table, both steps are disabled and the first
    // button's text says there are no students to export.
    const bool students = w_.store().isOpen() && w_.store().hasStudentTable();
    showFieldsButton_->setText(students ? kShowFields : kNoStudents);
    showFieldsButton_->setEnabled(students);
    importButton_->setText(kImport);
    importButton_->setEnabled(students);
    errorCount_->setText(kNotFound);
    changeCount_->setText(kNotFound);
    entries_->clear();
    if (students) {
        // Each entry is checkable and starts unticked; the list stays empty when there are no
        // students.
        for (const QString& name : templateEntries(w_.store().db())) {
            auto* item = new QListWidgetItem(name, entries_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    showFieldsButton_->setFocus();
}

int BatchModifyDialog::run() {
    prepare();
    return exec();
}

void BatchModifyDialog::showFields() {
    setWide(false);
    writtenLabel_->hide();
    okButton_->hide();
    importButton_->setText(kImport);
    fieldPanel_->show();
    showFieldsButton_->hide();
    entries_->setFocus();
}

void BatchModifyDialog::selectAll() {
    for (int i = 0; i < entries_->count(); ++i) entries_->item(i)->setCheckState(Qt::Checked);
}

void BatchModifyDialog::selectNone() {
    for (int i = 0; i < entries_->count(); ++i) entries_->item(i)->setCheckState(Qt::Unchecked);
}

void BatchModifyDialog::toggleEntry(QListWidgetItem* item) {
    if (item) item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// When nothing is ticked, the empty list goes to writeTemplate unchanged; 年级 is forced in only
// when at least one item is ticked.
void BatchModifyDialog::createTemplate() {
    QStringList ticked;
    for (int i = 0; i < entries_->count(); ++i)
        if (entries_->item(i)->checkState() == Qt::Checked) ticked << entries_->item(i)->text();
    if (!ticked.isEmpty()) {
        // 年级 is always part of the template.
        for (int i = 0; i < entries_->count(); ++i)
            if (entries_->item(i)->text() == kGrade) entries_->item(i)->setCheckState(Qt::Checked);
        // The list is collected again after ticking 年级, so the names keep the list widget's order
        // instead of having 年级 appended at the end.
        ticked.clear();
        for (int i = 0; i < entries_->count(); ++i)
            if (entries_->item(i)->checkState() == Qt::Checked) ticked << entries_->item(i)->text();
    }
    const QString path = writeTemplate(w_.store().db(), ticked, w_.prompts());
    // An empty path leaves the step panel open and the written label hidden.
    if (path.isEmpty()) return;
    w_.tell(QStringLiteral("已生成表模：") + path);
    if (w_.desktopHooks().showInFileManager) w_.desktopHooks().showInFileManager(path);
    fieldPanel_->hide();
    showFieldsButton_->setText(kRewrite);
    showFieldsButton_->show();
    writtenLabel_->show();
}

void BatchModifyDialog::importSheet() {
    okButton_->hide();
    const QString path = chooseImportSheet(w_, kOpenTitle);
    if (!path.isEmpty()) loadSheet(path);
}

void BatchModifyDialog::loadSheet(const QString& path) {
    // The old result is cleared before anything can fail, so a sheet that cannot be opened or
    // checked leaves an empty grid and no OK button rather than the previous sheet's result.
    okButton_->hide();
    check_ = BatchCheck{};
    grid_->setGrid(PreviewGrid{});
    // The folder is remembered even when the task is closed or the sheet later fails to open.
    rememberSheetFolder(w_, path);
    if (!w_.store().isOpen()) return;
    SheetData sheet;
    if (!openImportSheet(path, w_.prompts(), &sheet)) return;
    check_ = checkBatchSheet(sheet, w_.store().db(), w_.prompts());
    // A failed check keeps the window narrow; check_ still holds the failed result, which
    // confirmImport refuses because ok is false.
    if (!check_.ok) return;
    fieldPanel_->hide();
    showFieldsButton_->show();
    setWide(true);
    grid_->setGrid(check_.grid);
    // Error texts are read whole; measuring is cheap for the usual few hundred rows.
    if (check_.grid.rows.size() <= 2000) grid_->resizeColumnsToContents();
    // Every data column gets 12 pixels of padding with a floor of 70: a 50-pixel column becomes 70
    // and an 80-pixel one 92. Above 2000 rows nothing is measured, so the default 70 becomes 82.
    for (int c = 1; c < grid_->gridColumns(); ++c)
        grid_->setColumnWidth(c, std::max(grid_->columnWidth(c) + 12, 70));
    grid_->setColumnWidth(0, std::max(grid_->columnWidth(0), 90));
    grid_->scrollToTop();
    errorCount_->setText(check_.errorLabel);
    changeCount_->setText(check_.changeLabel);
    // The OK button's caption and whether it can be pressed both come from the check; when enabled
    // it becomes the default button so Enter confirms.
    okButton_->setText(check_.okCaption);
    okButton_->setEnabled(check_.okEnabled);
    okButton_->setDefault(check_.okEnabled);
    okButton_->show();
    importButton_->setText(kImportAgain);
    if (check_.okEnabled) okButton_->setFocus();
}

void BatchModifyDialog::confirmImport() {
    // The guard repeats the check's flags because the slot can be reached while the button is
    // disabled or after the task was closed.
    if (!check_.ok || !check_.okEnabled || !w_.store().isOpen()) return;
    const int changed = applyBatch(w_.store().db(), check_, w_.prompts());
    w_.reopenTask(0, 0);
    w_.tell(QStringLiteral("已修改 %1 名学生的数据").arg(changed));
    accept();
}

void BatchModifyDialog::done(int result) {
    // Clearing on every close, accepted or rejected, means the checked sheet and its grid are not
    // held while the window is hidden.
    check_ = BatchCheck{};
    grid_->setGrid(PreviewGrid{});
    QDialog::done(result);
}

}  // namespace qhfb
