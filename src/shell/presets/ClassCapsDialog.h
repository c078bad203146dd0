#pragma once

#include <QDialog>
#include <QSet>

class QPushButton;
class QTableWidget;

namespace qhfb {

class MainWindow;

// The class size caps of every class: a grid of grade, class and preset number ("自动" for 0). An
// edited number is written when its row is left or the window closes; a text that is no integer
// is stored as 0.
class ClassCapsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClassCapsDialog(MainWindow& main, QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }
    QPushButton* clearButton() const { return clearButton_; }
    QPushButton* closeButton() const { return closeButton_; }

    // Reads the caps from the task file into the grid (on every showing).
    void reload();
    // Writes a pending edit of the current row.
    void postPending();

public slots:
    // 清空预设人数: every class of the task back to automatic.
    void clearCaps();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void postRow(int row);

    MainWindow& main_;
    QTableWidget* grid_;
    QPushButton* clearButton_;
    QPushButton* closeButton_;
    QSet<int> dirty_;  // rows edited and not yet written
    bool filling_ = false;
};

}  // namespace qhfb
