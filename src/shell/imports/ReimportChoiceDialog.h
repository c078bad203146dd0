#pragma once

#include <QDialog>

#include "exchange/StudentImport.h"

class QPushButton;

namespace qhfb {

// Asks whether a student import replaces the students of the task or adds to them.
class ReimportChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReimportChoiceDialog(QWidget* parent = nullptr);

    // Shows the window modally; Cancelled when it is closed without a choice.
    StudentImportMode choose();
    StudentImportMode mode() const { return mode_; }
    QPushButton* reimportButton() const { return reimportButton_; }
    QPushButton* appendButton() const { return appendButton_; }

public slots:
    void chooseReimport();
    void chooseAppend();

private:
    StudentImportMode mode_ = StudentImportMode::Cancelled;
    QPushButton* reimportButton_;
    QPushButton* appendButton_;
};

}  // namespace qhfb
