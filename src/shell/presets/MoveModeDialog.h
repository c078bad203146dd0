#pragma once

#include <QDialog>

class QPushButton;

namespace qhfb {

// Asks how a list of class moves is carried out: 只调不换 (each student goes alone) or 一换一 (each
// student is exchanged with the best partner of its target class).
class MoveModeDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { Cancelled = 0, MoveOnly = 1, OneForOne = 2 };

    explicit MoveModeDialog(QWidget* parent = nullptr);

    // Shows the chooser modally and returns the mode chosen (Cancelled when closed otherwise).
    int choose();
    // The mode of the last showing; Cancelled from the moment it is shown until a button is pressed.
    int mode() const { return mode_; }

    QPushButton* moveOnlyButton() const { return moveOnlyButton_; }
    QPushButton* oneForOneButton() const { return oneForOneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pick(int mode);

    int mode_ = Cancelled;
    QPushButton* moveOnlyButton_;
    QPushButton* oneForOneButton_;
    QPushButton* cancelButton_;
};

}  // namespace qhfb
