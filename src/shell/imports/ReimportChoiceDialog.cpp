/*
 * Builds a modal question with two choices; each button writes its StudentImportMode into mode_
 * and accepts. choose() first resets mode_ to Cancelled and then runs the window. A window closed
 * without either button therefore reports Cancelled, and a second call never sees the previous
 * answer.
 */
#include "shell/imports/ReimportChoiceDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qhfb {

namespace {
const QString kCaption = QStringLiteral("重新导入还是追加导入");
const QString kQuestion = QStringLiteral("之前已存在学生数据，请选择“重新导入”或“追加导入。");
const QString kReimport = QStringLiteral("重新导入");
const QString kAppend = QStringLiteral("追加导入");
const QString kReimportNote =
    QStringLiteral("注意：重新导入会先清空原有数据！\n　　　（包括清空分班结果及预排）");
const QString kAppendNote = QStringLiteral("提示：提防重复导入。\n　　　同样的姓名只会被当作同名同姓。");
}  // namespace

ReimportChoiceDialog::ReimportChoiceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReimportChoiceDialog"));
    setWindowTitle(kCaption);
    setModal(true);

    auto* question = new QLabel(kQuestion, this);
    question->setObjectName(QStringLiteral("questionLabel"));
    reimportButton_ = new QPushButton(kReimport, this);
    reimportButton_->setObjectName(QStringLiteral("reimportButton"));
    appendButton_ = new QPushButton(kAppend, this);
    appendButton_->setObjectName(QStringLiteral("appendButton"));
    for (QPushButton* b : {reimportButton_, appendButton_}) b->setMinimumSize(120, 36);
    // Enter appends: the choice that loses nothing.
    appendButton_->setDefault(true);
    // The reimport warning is drawn in red; the append hint keeps the default colour.
    auto* reimportNote = new QLabel(kReimportNote, this);
    reimportNote->setObjectName(QStringLiteral("reimportNote"));
    reimportNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    auto* appendNote = new QLabel(kAppendNote, this);
    appendNote->setObjectName(QStringLiteral("appendNote"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->addWidget(reimportButton_, 0, 0, Qt::AlignLeft);
    grid->addWidget(appendButton_, 0, 1, Qt::AlignLeft);
    grid->addWidget(reimportNote, 1, 0, Qt::AlignTop);
    grid->addWidget(appendNote, 1, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(14);
    layout->addWidget(question);
    layout->addLayout(grid);
    // Taken after the layout is set, so the window cannot shrink below what the question, the
    // buttons and the notes need.
    setMinimumSize(sizeHint());
    // Tab moves from the default 追加导入 to 重新导入.
    setTabOrder(appendButton_, reimportButton_);

    connect(reimportButton_, &QPushButton::clicked, this, &ReimportChoiceDialog::chooseReimport);
    connect(appendButton_, &QPushButton::clicked, this, &ReimportChoiceDialog::chooseAppend);
}

// The result of exec() is ignored; only mode_ tells which button ended the window.
StudentImportMode ReimportChoiceDialog::choose() {
    mode_ = StudentImportMode::Cancelled;
    exec();
    return mode_;
}

void ReimportChoiceDialog::chooseReimport() {
    mode_ = StudentImportMode::Reimport;
    accept();
}

void ReimportChoiceDialog::chooseAppend() {
    mode_ = StudentImportMode::Append;
    accept();
}

}  // namespace qhfb
