#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "common/RecentFiles.h"
#include "division/WorkingSet.h"
#include "settings/Settings.h"
#include "taskstore/TaskStore.h"

class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class QPushButton;

namespace qhfb {

class ClassTree;
class Prompts;
class StatsSideBar;
class StudentList;
class WelcomeWindow;
class VersionFetcher;

// How the shell reaches the desktop: the default browser and the file manager. Tests replace them.
struct DesktopHooks {
    std::function<void(const QString& url)> openUrl;
    std::function<void(const QString& path)> showInFileManager;
    static DesktopHooks system();
};

// The main window: toolbar, task-management menu, grade and class tree, student list, statistics
// side bar and status line. It owns the task store (the one connection), the settings and the
// division working set that every other window reads.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Prompts& prompts, const QString& programDir, QWidget* parent = nullptr);
    ~MainWindow() override;

    TaskStore& store() { return store_; }
    WorkingSet& workingSet() { return ws_; }
    Settings& settings() { return settings_; }
    ClassTree* classTree() const { return tree_; }
    StudentList* studentList() const { return list_; }
    StatsSideBar* sideBar() const { return sideBar_; }
    WelcomeWindow* welcome() const { return welcome_; }
    Prompts& prompts() { return prompts_; }
    void setDesktopHooks(DesktopHooks hooks) { desktop_ = std::move(hooks); }
    const DesktopHooks& desktopHooks() const { return desktop_; }

    // The commands the feature windows connect to (disabled until a feature enables them).
    QToolButton* presetButton() const { return presetButton_; }
    QToolButton* divideButton() const { return divideButton_; }
    QToolButton* itemsButton() const { return itemsButton_; }
    QToolButton* batchModifyButton() const { return batchModifyButton_; }
    QToolButton* importClassesButton() const { return importClassesButton_; }
    QToolButton* importStudentsButton() const { return importStudentsButton_; }
    QToolButton* displayOptionsButton() const { return displayOptionsButton_; }
    QPushButton* bigImportClassesButton() const { return bigImportClassesButton_; }
    QPushButton* bigImportStudentsButton() const { return bigImportStudentsButton_; }
    QString iniPath() const;
    // Shows a written file selected in the system's file manager (after an export).
    void showInFileManager(const QString& path);
    // Says in the status bar what an import, a move or an export did ("已导入 650 名学生").
    void tell(const QString& text);
    // Writes fbinfo.ini at once (a settings window that saves on closing).
    bool saveSettings();

    // The start: settings read, then the file of the command line, or the welcome window. The
    // program ends (the window closes) when the welcome window closes without an open.
    void startUp(const QStringList& arguments);

    // Opens a task file and rebuilds every view (tree, working set, widths, list, visibility).
    bool openTask(const QString& path);
    // The one way to refresh every view after a bulk change: students in school, the task file
    // closed and opened again, then the node (kind, id) selected when it still exists.
    bool reopenTask(int kind = 0, int id = 0);
    // Fills a menu with the recent-file items actionRecentFile0..9.
    void addRecentItems(QMenu* menu);
    // The task-management menu of 任务管理, built afresh.
    QMenu* buildTaskMenu();

    // Lists the students of tree node index (reshowDb) with the side bar and the counts.
    void reshowDb(int index);
    // Lists the selected node again and returns to the student that was current, with the same
    // first visible row (after a preset has been set).
    void reshowDbAndGoStuid();
    // Selected tree node, or 0 (the root) when none.
    int selectedNode() const;
    // Shows and hides the controls by what the open task holds and the display switches.
    void applyVisibility();
    // Selects the first unnamed grade or class and says so; true when there is one.
    bool refuseUnnamed();

    // The new-version check (the timer calls this every 9000 ms).
    void versionTick();
    QTimer* versionTimer() const { return versionTimer_; }
    VersionFetcher* versionFetcher() const { return fetcher_.get(); }
    bool leftPanelCollapsed() const;
    void toggleLeftPanel();

public slots:
    // The task-management commands: a new task file, one chosen in the open dialog, a backup copy
    // of the open one, and recent entry n (entry 0 is the open file: shown in the file manager).
    void newTaskFile();
    void openTaskFile();
    void backUpTaskFile();
    void openRecentFile(int n);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildCentre();
    void placeOverlays();
    void afterOpen(const OpenResult& result);
    void openUrlPath(const QString& path);

    Prompts& prompts_;
    QString programDir_;
    TaskStore store_;
    WorkingSet ws_;
    Settings settings_;
    DesktopHooks desktop_;

    QWidget* toolbar_ = nullptr;
    QToolButton* taskButton_ = nullptr;
    QToolButton* importClassesButton_ = nullptr;
    QToolButton* importStudentsButton_ = nullptr;
    QToolButton* batchModifyButton_ = nullptr;
    QToolButton* presetButton_ = nullptr;
    QToolButton* divideButton_ = nullptr;
    QToolButton* itemsButton_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QToolButton* displayOptionsButton_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    QWidget* centrePanel_ = nullptr;
    QPushButton* bigImportClassesButton_ = nullptr;
    QPushButton* bigImportStudentsButton_ = nullptr;
    QToolButton* collapseButton_ = nullptr;
    QLabel* contactLabel_ = nullptr;
    ClassTree* tree_ = nullptr;
    StudentList* list_ = nullptr;
    StatsSideBar* sideBar_ = nullptr;
    WelcomeWindow* welcome_ = nullptr;
    QTimer* versionTimer_ = nullptr;
    std::unique_ptr<VersionFetcher> fetcher_;
    bool versionConsidered_ = false;
};

}  // namespace qhfb
