#pragma once

#include <QDialog>
#include <QList>

#include "stats/Summary.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace qhfb {

class MainWindow;

// The division summary: one row per class with head count, averages of the counted scores and the
// value counts of the counted texts, either for the whole school or for the grades of a run. After
// a run it offers 再排一次 and shows the run's random seed.
class SummaryWindow : public QDialog {
    Q_OBJECT
public:
    explicit SummaryWindow(MainWindow& main, QWidget* parent = nullptr);

    // After a run of the ticked grades: whole school exactly when every named grade was ticked;
    // the toggle only when some named grade was not (`partial`). `seedLine` names the run's seed and
    // deep switch, `fingerprint` is the full fingerprint of its data; the window shows both, its
    // export and print carry them too.
    void prepareAfterRun(const QList<int>& ticked, bool partial, const QString& seedLine,
                         const QString& fingerprint = QString());
    // The whole school, without 再排一次 (the side bar's button).
    void prepareForSchool();
    bool repeatRequested() const { return repeat_; }
    bool isWholeSchool() const { return mode_.wholeSchool; }
    const StatTable& table() const { return result_.table; }
    QTableWidget* grid() const { return grid_; }
    // The balance report under the table: one line per grade listed.
    QString balanceText() const;
    // The presets the run could not keep, in red under the balance report (none: hidden).
    void setUnmetPresets(const QStringList& lines);
    QString unmetText() const;
    // The table as the grid shows it: its column order, its (sorted) row order, its texts.
    StatTable shownTable() const;

    // A file name proposed by the save dialogs: word and the current date and time.
    static QString proposedName(const QString& word);

public slots:
    void toggleMode();
    void exportSummary();
    void printSummary();
    void repeatDivision();
    void reshow();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void spreadColumns();
    void showBalance();

    MainWindow& main_;
    SummaryMode mode_;
    QList<int> ticked_;
    QStringList runNotes_;  // the run's seed line and full fingerprint, for the export and the print
    SummaryResult result_;
    bool repeat_ = false;
    bool spreading_ = false;
    QLabel* infoLabel_ = nullptr;
    QLabel* seedLabel_ = nullptr;
    QLabel* balanceLabel_ = nullptr;
    QLabel* unmetLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* toggleButton_ = nullptr;
    QPushButton* repeatButton_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

}  // namespace qhfb
