#include "shell/imports/SheetImportFrame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qhfb {

SheetFileRow makeSheetFileRow(QWidget* parent) {
    auto* fileLabel = new QLabel(QStringLiteral("导入Excel文件:"), parent);
    auto* fileName = new QLineEdit(parent);
    fileName->setObjectName(QStringLiteral("fileNameEdit"));
    fileName->setReadOnly(true);
    fileLabel->setBuddy(fileName);
    auto* openButton = new QPushButton(QStringLiteral("打开..."), parent);
    openButton->setObjectName(QStringLiteral("openButton"));
    auto* layout = new QHBoxLayout;
    layout->addWidget(fileLabel);
    layout->addWidget(fileName, 1);
    layout->addWidget(openButton);
    return {fileName, openButton, layout};
}

QGroupBox* makeExampleBox(QWidget* parent) {
    auto* example = new QGroupBox(QStringLiteral("Excel表格式样（第1行为表头）"), parent);
    example->setObjectName(QStringLiteral("exampleBox"));
    return example;
}

}  // namespace qhfb
