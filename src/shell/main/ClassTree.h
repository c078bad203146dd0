#pragma once

#include <QWidget>
#include <vector>

#include "shell/main/StudentListModel.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;

namespace qhfb {

class Prompts;
class TaskStore;
struct WorkingSet;

// The left panel: the grade and class tree with its find box and its new / rename / delete
// commands. Nodes are numbered in tree order (their absolute index); each carries a kind (0 school,
// 1 grade, 2 class, 3 not yet divided) and an id (0, jiid, banid, minus jiid).
class ClassTree : public QWidget {
    Q_OBJECT
public:
    ClassTree(TaskStore& store, WorkingSet& ws, Prompts& prompts, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tvBan_; }
    QWidget* findPanel() const { return pnlBanTop_; }
    QWidget* buttonPanel() const { return pnlBanBot_; }

    // Rebuilds every node from the task file (TreeType_Load).
    void rebuild();
    int nodeCount() const { return static_cast<int>(nodes_.size()); }
    int nodeKind(int index) const;
    int nodeId(int index) const;
    QString nodeText(int index) const;
    int indexOf(int kind, int id) const;  // -1 when absent
    int selectedIndex() const;            // -1 when nothing is selected
    void selectNode(int index);
    // The list's scope for a node (the root when index is -1).
    ListScope scopeOf(int index) const;

    // Writes "未分班(n)" or "完成" into every not-yet-divided node.
    void reShowWeiFenBanStuNum(bool deleted);
    // Selects the first node whose name still contains "未命名"; false when there is none.
    bool haveNoName();
    // Finds the next node whose text or pinyin initials contain text; "未找到" when none.
    bool findNode(const QString& text);

    // The tree's commands, also reachable from its buttons and context menu.
    void newNode();
    void renameSelected();
    void deleteSelected();
    // The end of an in-place rename of node index to text (TreeType_Edited).
    void nodeEdited(int index, const QString& text);

signals:
    void nodeSelected(int index);
    // A grade was renamed: the list shows its students under the new name.
    void gradeRenamed(int index);
    // Grades or classes were added or deleted.
    void structureChanged();

private:
    void addNode(QTreeWidgetItem* parent, const QString& text, int kind, int id);
    void onSelectionChanged();
    void startEditing(int index);

    TaskStore& store_;
    WorkingSet& ws_;
    Prompts& prompts_;
    QWidget* pnlBanTop_;
    QWidget* pnlBanBot_;
    QLineEdit* edtFn_;
    QTreeWidget* tvBan_;
    QPushButton* btnNewLb_;
    QPushButton* btnRenLb_;
    QPushButton* btnDelLb_;
    QMenu* menu_;
    QAction* mniNewType_;
    QAction* mniRenType_;
    QAction* mniDelType_;
    std::vector<QTreeWidgetItem*> nodes_;
    std::vector<int> kinds_;
    std::vector<int> ids_;
    bool updating_ = false;
    QTreeWidgetItem* pendingEdit_ = nullptr;
};

}  // namespace qhfb
