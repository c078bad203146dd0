/*
 * Builds the pieces the sheet import windows share: the file row with its read-only name box and
 * open button, the titled example frame and the read-only red message list. Each piece gets a
 * fixed object name.
 */
#include "shell/imports/SheetImportFrame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace qhfb {

SheetFileRow::SheetFileRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetFileRow"));
    auto* fileLabel = new QLabel(QStringLiteral("导入Excel文件:"), this);
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName(QStringLiteral("fileNameEdit"));
    // Cannot be typed into; it only shows text put there through fileName().
    fileName_->setReadOnly(true);
    fileLabel->setBuddy(fileName_);
    openButton_ = new QPushButton(QStringLiteral("打开..."), this);
    openButton_->setObjectName(QStringLiteral("openButton"));
    // Laid out as a row of the window's own layout: no margin of its own.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fileLabel);
    layout->addWidget(fileName_, 1);
    layout->addWidget(openButton_);
}

QGroupBox* makeExampleBox(QWidget* parent) {
    auto* example = new QGroupBox(QStringLiteral("Excel表格式样（第1行为表头）"), parent);
    example->setObjectName(QStringLiteral("exampleBox"));
    return example;
}

QTextEdit* makeMessageList(QWidget* parent) {
    auto* messages = new QTextEdit(parent);
    messages->setObjectName(QStringLiteral("messageList"));
    messages->setReadOnly(true);
    messages->setStyleSheet(QStringLiteral("QTextEdit { color: #d00000; }"));
    // Keeps the list at least 90 pixels tall when the window is short.
    messages->setMinimumHeight(90);
    return messages;
}

}  // namespace qhfb
