#pragma once

class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qhfb {

// The top row every sheet import window starts with: "导入Excel文件:", the chosen file (read only)
// and 打开....
struct SheetFileRow {
    QLineEdit* fileName;
    QPushButton* openButton;
    QHBoxLayout* layout;
};
SheetFileRow makeSheetFileRow(QWidget* parent);

// The frame beside the preview that shows how the sheet must look.
QGroupBox* makeExampleBox(QWidget* parent);

}  // namespace qhfb
