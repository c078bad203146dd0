#pragma once

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace qhfb {

// The top row every sheet import window starts with: "导入Excel文件:", the chosen file (read only)
// and 打开....
class SheetFileRow : public QWidget {
    Q_OBJECT
public:
    explicit SheetFileRow(QWidget* parent);
    QLineEdit* fileName() const { return fileName_; }
    QPushButton* openButton() const { return openButton_; }

private:
    QLineEdit* fileName_;
    QPushButton* openButton_;
};

// The frame beside the preview that shows how the sheet must look.
QGroupBox* makeExampleBox(QWidget* parent);

// The list below the preview that tells what is wrong with the sheet, in red.
QTextEdit* makeMessageList(QWidget* parent);

}  // namespace qhfb
