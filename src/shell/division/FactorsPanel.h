#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include "division/Factors.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace qhfb {

class AddItemDialog;
class MainWindow;

// The factor panel (分班因素设置): the task's items in priority order with their kind and whether they
// count, and the buttons and menu that raise, lower, add, delete and retype them. The division
// window shows it on its left, and alone as 信息项目设置. The rules are in division/Factors; after a
// change of structure the panel reopens the task and keeps its cursor on the item.
class FactorsPanel : public QWidget {
    Q_OBJECT
public:
    // The panel's size; its controls lie at the same places the division window gives them.
    static constexpr int kWidth = 330, kHeight = 284;

    explicit FactorsPanel(MainWindow& main, QWidget* parent);

    QTableWidget* factorGrid() const { return factorGrid_; }
    QMenu* itemMenu() const { return itemMenu_; }
    AddItemDialog* addItemDialog() const { return addItem_; }
    // The last of the panel's controls in tab order; the window's own follow it.
    QWidget* lastInTabOrder() const;
    // The factor row of the grid's cursor, -1 when none.
    int currentFactorRow() const;
    int currentFid() const;

    // Reads the items again and puts the cursor on cursorFid (the first row when it is not there).
    void reshowFactors(int cursorFid);
    void updateFactorButtons();

signals:
    // A hint for the window's status bar as the pointer enters a control, and its end.
    void hintShown(const QString& hint);
    void hintCleared();

public slots:
    void raiseFactor();
    void lowerFactor();
    void addFactor();
    void deleteFactor();
    void setScoreMode();
    void setTextMode();
    void countFactor();
    void stopCountingFactor();
    // Sets the menu's marks from the cursor row and opens it at a global position.
    void openItemMenu(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectFactorRow(int row);
    void afterFactorChange(int cursorFid);

    MainWindow& main_;
    QList<factors::FactorRow> factorRows_;

    QTableWidget* factorGrid_ = nullptr;
    QToolButton* upButton_ = nullptr;
    QToolButton* downButton_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QMenu* itemMenu_ = nullptr;
    QAction* scoreAction_ = nullptr;
    QAction* textAction_ = nullptr;
    QAction* countAction_ = nullptr;
    QAction* noCountAction_ = nullptr;
    QLabel* factorLabel_ = nullptr;
    AddItemDialog* addItem_ = nullptr;
    QHash<QObject*, QString> hints_;
};

}  // namespace qhfb
