#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace qhfb {

class AddItemDialog;
class FactorsPanel;
struct WorkingSet;
class MainWindow;
class ShowWindow;
class SummaryWindow;

// The division run window (全自动分班) with the factor panel (FactorsPanel) on its left. Opened from
// 项目设置 it shows the factor panel alone (信息项目设置). A run divides the checked grades one after
// another, feeds the full-screen show and the progress bar, keeps the interface alive, reopens the task and
// shows the summary, whose 再排一次 runs the same grades again without asking.
class DivisionDialog : public QDialog {
    Q_OBJECT
public:
    enum class Face { Division = 1, Factors = 2 };

    explicit DivisionDialog(MainWindow& main, QWidget* parent = nullptr);

    // Prepares the window for a face (what opening it does) and shows it modally.
    void openAs(Face face);
    void prepare(Face face);
    Face face() const { return face_; }

    bool isRunning() const { return running_; }
    // The seed of a run when no public seed is typed: a fresh one from the clock and the system
    // unless a test fixes it.
    std::function<std::uint64_t()> seedSource;
    // The 公开随机种子 box: a number drawn in front of the audience, used instead of a fresh seed.
    QLineEdit* seedEdit() const { return seedEdit_; }
    // The fingerprint of what the last run read.
    const QString& lastFingerprint() const { return lastFingerprint_; }
    std::uint64_t lastSeed() const { return lastSeed_; }
    // Called at each tick of the show's pace during a run (screenshots catch the show).
    std::function<void()> onEventsProcessed;
    // Widths the progress bar took in the last run, in order.
    const QList<int>& progressWidths() const { return progressWidths_; }
    // Grades handed to the division in the last run.
    const std::vector<int>& lastHanded() const { return lastHanded_; }

    ShowWindow* showWindow() const { return show_; }
    SummaryWindow* summaryWindow() const { return summary_; }
    FactorsPanel* factorsPanel() const { return factors_; }
    QListWidget* gradeList() const { return gradeList_; }
    QPushButton* startButton() const { return startButton_; }
    // The factor panel's, for tests and screenshots.
    AddItemDialog* addItemDialog() const;
    QTableWidget* factorGrid() const;
    QMenu* itemMenu() const;
    int currentFactorRow() const;
    int currentFid() const;
    void openItemMenu(const QPoint& globalPos);

public slots:
    void startDivision();
    void toggleAllGrades();
    void openShow();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildRunPanel();
    void reshowGrades();
    void resetStartCaption();

    bool runOnce();
    void widenProgress(int pixels);
    void pumpEvents();
    bool showActive() const;
    static QStringList showNamesOf(const WorkingSet& ws, int jiId, const std::vector<char>& done);
    void drawShowName();
    void closeShowOpenedByRun();
    void setControlsEnabled(bool enabled);

    MainWindow& main_;
    Face face_ = Face::Division;
    FactorsPanel* factors_ = nullptr;

    QPushButton* startButton_ = nullptr;
    QPushButton* fullButton_ = nullptr;
    QCheckBox* fullCheck_ = nullptr;
    QCheckBox* deepCheck_ = nullptr;
    QLabel* seedLabel_ = nullptr;
    QLineEdit* seedEdit_ = nullptr;
    QLabel* gradeLabel_ = nullptr;
    QPushButton* selectAllButton_ = nullptr;
    QListWidget* gradeList_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QFrame* progressBar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QHash<QObject*, QString> hints_;

    ShowWindow* show_ = nullptr;
    SummaryWindow* summary_ = nullptr;

    // The run.
    bool running_ = false;
    bool filling_ = false;
    bool sunFull_ = false;      // the show was opened with 全屏※
    bool showByRun_ = false;    // the show was opened by a run (全屏展示分班过程)
    std::vector<char> jiDone_;  // grades handed to the division in this run
    QElapsedTimer runClock_;    // from the confirmed start of the run
    QElapsedTimer drawClock_;   // since the last name drawn
    std::uint64_t lastSeed_ = 0;
    QString lastFingerprint_;
    int progressWidth_ = 1;
    QList<int> progressWidths_;
    std::vector<int> lastHanded_;
};

}  // namespace qhfb
