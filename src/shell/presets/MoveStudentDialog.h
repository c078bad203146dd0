#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace qhfb {

class BalanceState;
class MainWindow;
namespace moves {
class ManualMove;
}

// Moves one student by hand into another class of its grade: alone (单独前往), or one for one with
// the partner the balance measures propose in the chosen class. Lists the presets the move would
// break and asks before forcing it.
class MoveStudentDialog : public QDialog {
    Q_OBJECT
public:
    explicit MoveStudentDialog(MainWindow& main, QWidget* parent = nullptr);
    ~MoveStudentDialog() override;

    // Prepares the window for the student (its present class read from the task file) without
    // showing it; false when the student is unknown.
    bool prepare(int stuId);
    // Prepares and shows the window modally.
    void moveStudent(int stuId);

    // The class of the current grid row, its proposed partner (0 = none) and its preset conflicts.
    int targetClass() const;
    int partner() const { return partner_; }
    QString warning() const { return warning_; }
    int fromClass() const;
    // Makes the grid row of class banId current; false when it is not offered.
    bool selectClass(int banId);

    QLabel* heading() const { return heading_; }
    QTableWidget* classGrid() const { return classGrid_; }
    QPushButton* moveAloneButton() const { return moveAloneButton_; }
    QPushButton* exchangeButton() const { return exchangeButton_; }
    QLabel* exchangeHint() const { return exchangeHint_; }
    QLabel* warningLabel() const { return warningLabel_; }
    QPushButton* batchButton() const { return batchButton_; }
    QStatusBar* statusBar() const { return statusBar_; }

public slots:
    void moveAlone();
    void exchange();

signals:
    // 批量导入调班信息: the preset import window, for a list of class moves (its kind 5).
    void importRequested(int kind);

private:
    void showTarget(int row);
    // Lists the moved student again in the main window, following it when asked.
    void showMoved(int toBan, bool followToClass);

    MainWindow& main_;
    std::unique_ptr<BalanceState> state_;
    std::unique_ptr<moves::ManualMove> move_;
    int partner_ = 0;
    QString warning_;

    QLabel* heading_;
    QTableWidget* classGrid_;
    QPushButton* moveAloneButton_;
    QPushButton* exchangeButton_;
    QLabel* exchangeHint_;
    QLabel* warningLabel_;
    QPushButton* cancelButton_;
    QPushButton* batchButton_;
    QStatusBar* statusBar_;
};

}  // namespace qhfb
