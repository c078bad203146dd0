#pragma once

#include <QDialog>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace qhfb {

class MainWindow;

// 导出 → 分班公示: which grades to publish and whether to hide the middle of every name (on by
// default, as rules for publishing children's names ask), then a PDF or web page of the list with
// the date, seed, deep switch and data fingerprint on every page.
class PublishDialog : public QDialog {
    Q_OBJECT
public:
    explicit PublishDialog(MainWindow& w);

    // Lists the named grades, ticking the grade of the tree's selected node (every grade at the
    // root), and ticks the masking box again.
    void prepare();
    QListWidget* gradeList() const { return gradeList_; }
    QCheckBox* maskBox() const { return maskBox_; }
    QPushButton* exportButton() const { return exportButton_; }
    // The jiids behind the ticked lines.
    std::vector<int> tickedGrades() const;

public slots:
    // Asks for the file (PDF or web page) and writes it.
    void exportList();

private:
    MainWindow& w_;
    QListWidget* gradeList_;
    QCheckBox* maskBox_;
    QPushButton* exportButton_;
};

}  // namespace qhfb
