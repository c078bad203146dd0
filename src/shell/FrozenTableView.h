#pragma once

#include <QTableView>

namespace qhfb {

// A table view whose first columns stay in view while the rest scroll sideways: a second view on
// the same model lies over the left edge and shows only those columns.
class FrozenTableView : public QTableView {
    Q_OBJECT
public:
    explicit FrozenTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setFrozenCount(int n);
    int frozenCount() const { return frozenCount_; }
    QTableView* frozenView() const { return frozen_; }
    // Re-applies column visibility and widths to the overlay after a layout change.
    void syncFrozen();
    // Width covered by the frozen columns.
    int frozenWidth() const;
    // Posts and closes a cell editor that is open in either view.
    void commitEditor();
    bool isEditing() const { return state() == EditingState; }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void updateFrozenGeometry();
    QTableView* frozen_;
    int frozenCount_ = 0;
    bool revertingMove_ = false;
};

}  // namespace qhfb
