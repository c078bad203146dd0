#pragma once

#include <QHash>
#include <QWidget>

#include "shell/main/StudentListModel.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QFrame;

namespace qhfb {

class Database;
class FrozenTableView;
class Prompts;
class TaskStore;
class LightSwitch;
struct Settings;

// Footer row under the student list: texts aligned with the list's columns.
class ListFooter : public QWidget {
    Q_OBJECT
public:
    ListFooter(FrozenTableView* view, StudentListModel* model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // What the footer shows: a column's text and the rect it is centred in.
    struct Cell {
        int column;
        QRect rect;
        QString text;
    };
    QList<Cell> cells() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrozenTableView* view_;
    StudentListModel* model_;
};

// The student list of the main window: its toolbar (modes, find, highlight switch, delete or
// restore, scope), the grid with frozen name columns and averages in the footer, and the saved
// column widths. What to list comes from the window through `rebuild`.
class StudentList : public QWidget {
    Q_OBJECT
public:
    StudentList(TaskStore& store, Settings& settings, Prompts& prompts, QWidget* parent = nullptr);

    StudentListModel* model() const { return model_; }
    FrozenTableView* view() const { return view_; }
    QWidget* toolbar() const { return toolbar_; }
    ListFooter* footer() const { return footer_; }

    // Lists the students of scope (reshowDb) and lays out the columns (reshowDbCol).
    void rebuild(const ListScope& scope);
    void layoutColumns();
    void clear();
    const ListScope& scope() const { return scope_; }

    bool deletedScope() const;
    // Back to 在校生 (before an open or a reopen).
    void showStudentsInSchool();
    bool editMode() const;
    void setEditMode(bool on);

    // Reads the saved column widths from tableWidth.
    void loadColWidth();
    QHash<QString, int> savedWidths() const { return widths_; }
    // Stores every column's width under its title (after the user resized one).
    void saveColumnWidths();

    // Finds the next student whose name or pinyin initials contain text; false (and "未找到") otherwise.
    bool findStudent(const QString& text);
    // Deletes the current student into the deleted list, or restores it; keeps the cursor position.
    void deleteOrRestore();
    // Posts a cell being edited (before the window closes).
    void commitEdit();

    int currentRow() const;
    void setCurrentRow(int row);
    // Which columns are visible after the last layout (the export reads this).
    std::vector<bool> visibleColumns() const;
    // Shows the highlight switch as the settings say.
    void updateLightSwitch();
    // The move button (调班) and the popup's move and preset entries, live once their windows exist.
    QPushButton* moveButton() const { return btnChnStu_; }
    // 撤销调班 in the popup, below 调至...; its shortcut Ctrl+Z works anywhere in the window.
    QAction* undoMoveAction() const { return undoMoveAction_; }
    void enableMoveCommands();
    // The narrow button beside 调班 and its menu entry "从Excel批量导入调班信息...", live once the
    // import window listens to batchMoveRequested.
    QPushButton* batchMoveButton() const { return btnChnStuExcel_; }
    QMenu* batchMoveMenu() const { return pmInputTiaoban_; }
    void enableBatchMoves();

signals:
    // The list wants to be listed again for the selected tree node (scope, highlight, delete).
    void rebuildRequested();
    // A double click in 选择模式 on a student in school: the move command of the list.
    void moveRequested(int stuId);
    // 从Excel批量导入调班信息...: the preset import window for a sheet of class moves.
    void batchMoveRequested();
    void rebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildContextMenu();
    void applyDeleteCommand();
    void onSectionResized();
    // Width of a column without a saved width.
    int newColumnWidth(int column) const;
    void onDoubleClicked(const QModelIndex& index);

    TaskStore& store_;
    Settings& settings_;
    Prompts& prompts_;
    StudentListModel* model_;
    FrozenTableView* view_;
    ListFooter* footer_;
    QWidget* toolbar_ = nullptr;
    QRadioButton* rbMode1_ = nullptr;
    QRadioButton* rbMode2_ = nullptr;
    QRadioButton* rbZc_ = nullptr;
    QRadioButton* rbDel_ = nullptr;
    QLineEdit* edtFnStu_ = nullptr;
    QPushButton* btnFnStu_ = nullptr;
    QPushButton* btnDel_ = nullptr;
    QPushButton* btnChnStu_ = nullptr;
    QPushButton* btnChnStuExcel_ = nullptr;
    QMenu* pmInputTiaoban_ = nullptr;
    QLabel* label4_ = nullptr;
    LightSwitch* imgLight_ = nullptr;
    QFrame* lightNote_ = nullptr;
    QMenu* pmSpmd_ = nullptr;
    QList<QAction*> moveActions_;
    QAction* deleteAction_ = nullptr;
    QAction* undoMoveAction_ = nullptr;
    ListScope scope_;
    QHash<QString, int> widths_;
    bool suppressWidths_ = false;
    bool cellClicked_ = false;
    bool moveCommands_ = false;
    bool batchMoves_ = false;
};

}  // namespace qhfb
