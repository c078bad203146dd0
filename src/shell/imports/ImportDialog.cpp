/*
 * Imports a student or class workbook through one modal window shared by both kinds. prepare sets
 * the kind and the student import mode. loadSheet opens and checks the sheet, keeps the check in
 * students_ or classes_ and shows its messages and preview. importSheet stores that check in the
 * database, reopens the task and closes the window. The two free functions pick a workbook and
 * remember its folder for the next dialog.
 */
#include "shell/imports/ImportDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "exchange/Workbook.h"
#include "shell/imports/ExampleSheets.h"
#include "shell/imports/ItemTypesDialog.h"
#include "shell/imports/PreviewTable.h"
#include "shell/imports/SheetImportFrame.h"
#include "shell/main/MainWindow.h"

namespace qhfb {

namespace {
const QString kStudentCaption = QStringLiteral("导入Excel学生信息");
const QString kClassCaption = QStringLiteral("导入Excel班级信息");
const QString kStudentOpenTitle = QStringLiteral("导入excel学生数据");
const QString kClassOpenTitle = QStringLiteral("导入excel班级数据");
const QString kImport = QStringLiteral("导入");
const QString kReimport = QStringLiteral("重新导入");
const QString kAppend = QStringLiteral("追加导入");
}  // namespace

QString chooseImportSheet(MainWindow& w, const QString& title) {
    const QString path = w.prompts().openFileName(title, kExcelOpenFilter, w.settings().importFolder);
    // A cancelled dialog or a path that is not an existing file gives an empty string, and the
    // folder is then not remembered.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    rememberSheetFolder(w, path);
    return path;
}

void rememberSheetFolder(MainWindow& w, const QString& path) {
    // Stores the file's absolute folder, which chooseImportSheet offers as the starting folder
    // next time.
    w.settings().importFolder = QFileInfo(path).absolutePath();
}

ImportDialog::ImportDialog(MainWindow& w) : QDialog(&w), w_(w) {
    setObjectName(QStringLiteral("ImportDialog"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    types_ = new ItemTypesDialog(this);

    fileRow_ = new SheetFileRow(this);

    preview_ = new PreviewTable(this);
    preview_->setObjectName(QStringLiteral("previewGrid"));
    preview_->setMinimumSize(420, 260);

    QGroupBox* example = makeExampleBox(this);
    studentPicture_ = new QLabel(example);
    studentPicture_->setObjectName(QStringLiteral("studentPicture"));
    studentPicture_->setPixmap(exampleSheetPicture(ExampleSheet::Students));
    classPicture_ = new QLabel(example);
    classPicture_->setObjectName(QStringLiteral("classPicture"));
    classPicture_->setPixmap(exampleSheetPicture(ExampleSheet::Classes));
    auto* exampleLayout = new QVBoxLayout(example);
    exampleLayout->addWidget(studentPicture_, 0, Qt::AlignHCenter | Qt::AlignTop);
    exampleLayout->addWidget(classPicture_, 0, Qt::AlignHCenter | Qt::AlignTop);
    exampleLayout->addStretch(1);

    messages_ = makeMessageList(this);

    const ImportButtons b = layoutImportWindow(this, fileRow_, preview_, example, messages_, kImport);
    importButton_ = b.importButton;
    cancelButton_ = b.cancelButton;
    setMinimumSize(860, 540);
    resize(900, 580);
    setTabOrder(fileRow_->openButton(), preview_);
    setTabOrder(preview_, messages_);
    setTabOrder(messages_, importButton_);
    setTabOrder(importButton_, cancelButton_);

    connect(fileRow_->openButton(), &QPushButton::clicked, this, &ImportDialog::openSheet);
    connect(importButton_, &QPushButton::clicked, this, &ImportDialog::importSheet);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Starts as a student reimport so the widgets hold a consistent state before run prepares the
    // real kind and mode.
    prepare(Kind::Students, StudentImportMode::Reimport);
}

void ImportDialog::prepare(Kind kind, StudentImportMode mode) {
    kind_ = kind;
    mode_ = mode;
    const bool students = kind == Kind::Students;
    setWindowTitle(students ? kStudentCaption : kClassCaption);
    // The mode only changes the caption when the task already has a student table; otherwise the
    // button simply reads 导入.
    if (students && w_.store().isOpen() && w_.store().hasStudentTable())
        importButton_->setText(mode == StudentImportMode::Append ? kAppend : kReimport);
    else
        importButton_->setText(kImport);
    studentPicture_->setVisible(students);
    classPicture_->setVisible(!students);
    students_ = StudentSheetCheck{};
    classes_ = ClassSheetCheck{};
    preview_->setGrid(PreviewGrid{});
    fileRow_->fileName()->clear();
    messages_->clear();
    importButton_->setEnabled(false);
    fileRow_->openButton()->setFocus();
}

int ImportDialog::run(Kind kind, StudentImportMode mode, const QString& path) {
    prepare(kind, mode);
    // The load is queued so it runs from exec's event loop once the window is up, letting its
    // prompts and preview appear in the open window.
    if (!path.isEmpty()) QTimer::singleShot(0, this, [this, path] { loadSheet(path); });
    return exec();
}

void ImportDialog::openSheet() {
    const QString path = chooseImportSheet(w_, kind_ == Kind::Students ? kStudentOpenTitle : kClassOpenTitle);
    if (!path.isEmpty()) loadSheet(path);
}

void ImportDialog::resetGrid() {
    preview_->clearGrid();
    messages_->clear();
}

void ImportDialog::showMessages(const QStringList& messages) {
    messages_->setPlainText(messages.join(QLatin1Char('\n')));
}

void ImportDialog::loadSheet(const QString& path) {
    importButton_->setEnabled(false);
    students_ = StudentSheetCheck{};
    classes_ = ClassSheetCheck{};
    resetGrid();
    fileRow_->fileName()->setText(QDir::toNativeSeparators(path));
    rememberSheetFolder(w_, path);
    if (!w_.store().isOpen()) return;
    SheetData sheet;
    if (!openImportSheet(path, w_.prompts(), &sheet)) return;
    Database& db = w_.store().db();
    if (kind_ == Kind::Classes) {
        classes_ = checkClassSheet(sheet, db, w_.prompts());
        showMessages(classes_.messages);
        // The messages are shown even when the headers are missing, so the user sees why no
        // preview appears.
        if (!classes_.headersFound) return;
        preview_->setGrid(classes_.preview);
        importButton_->setEnabled(classes_.importable);
        return;
    }
    // The check calls this when it needs the item types, which opens the item-types window to let
    // the user decide.
    const TypingDecision decide = [this](std::vector<ItemTyping>& items) { return types_->decide(items); };
    students_ = checkStudentSheet(sheet, db, mode_, w_.prompts(), decide);
    // The mode is taken from the check's result, which may differ from the mode the window was
    // prepared with.
    mode_ = students_.mode;
    showMessages(students_.messages);
    if (!students_.ok) return;
    preview_->setGrid(students_.preview);
    importButton_->setEnabled(true);
}

void ImportDialog::importSheet() {
    if (!importButton_->isEnabled() || !w_.store().isOpen()) return;
    Database& db = w_.store().db();
    if (kind_ == Kind::Classes) {
        const int before = db.scalarInt(QStringLiteral("select count(*) from ban"));
        if (!storeClasses(db, classes_)) return;
        // The number added is the row count after minus before: 12 classes before and 20 after
        // reports 8.
        const int added = db.scalarInt(QStringLiteral("select count(*) from ban")) - before;
        w_.reopenTask();
        w_.tell(QStringLiteral("已导入 %1 个班级").arg(added));
        accept();
        return;
    }
    const int stored = storeStudents(db, students_, w_.prompts());
    // The task is reopened even when storing failed, before the result is examined.
    w_.reopenTask();
    if (stored < 0) {
        // The table could not be made: the task stays as it was and the window stays open.
        importButton_->setEnabled(false);
        return;
    }
    w_.tell(QStringLiteral("已导入 %1 名学生").arg(stored));
    accept();
}

void ImportDialog::done(int result) {
    // Both checks are cleared on every close so neither sheet's data is held while the window is
    // hidden.
    students_ = StudentSheetCheck{};
    classes_ = ClassSheetCheck{};
    resetGrid();
    QDialog::done(result);
}

}  // namespace qhfb
