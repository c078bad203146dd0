/*
 * Keeps a second table view, frozen_, laid over the left edge of this one, so that the first
 * frozenCount_ columns stay in place while the rest scroll sideways. Both views share one model
 * and one selection model. Connections made in the constructor copy column widths, vertical
 * scrolling and the sort marker between the two views, and they undo column moves that touch the
 * frozen range. syncFrozen copies settings and column visibility onto the overlay and must run
 * again after the model, the frozen count or this view's columns change. updateFrozenGeometry
 * sizes the overlay to frozenWidth on every resize and geometry update.
 */
#include "shell/FrozenTableView.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QScrollBar>

namespace qhfb {

FrozenTableView::FrozenTableView(QWidget* parent) : QTableView(parent), frozen_(new QTableView(this)) {
    frozen_->setObjectName(QStringLiteral("db1Frozen"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid #b8c4d0; }"));
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    // Keeps the overlay drawn above the scrolling cells it covers.
    viewport()->stackUnder(frozen_);

    // Widths follow each other both ways; vertical scrolling is shared.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Comparing widths first stops the two width handlers from resizing each other back and
        // forth. Columns past the frozen range are not copied.
        if (logical < frozenCount_ && frozen_->columnWidth(logical) != size)
            frozen_->setColumnWidth(logical, size);
        updateFrozenGeometry();
    });
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical < frozenCount_ && columnWidth(logical) != size) setColumnWidth(logical, size);
            });
    // Each bar sets the other. QAbstractSlider emits valueChanged only when the value changes, so
    // the pair settles after one round.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Columns move only among the scrolling ones: the frozen ones keep their places under the overlay.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        // A move made wholly among scrolling columns stays. Any move from or into the frozen range
        // is put back: with frozenCount_ 2, a drag from 4 to 1 is undone by moveSection(1, 4).
        // revertingMove_ makes the handler ignore the sectionMoved that this undo emits.
        if (revertingMove_ || (from >= frozenCount_ && to >= frozenCount_)) return;
        revertingMove_ = true;
        horizontalHeader()->moveSection(to, from);
        revertingMove_ = false;
    });
    // A click on a frozen title has cycled the overlay's sort marker: the view takes it over and
    // tells the click as its own.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, horizontalHeader(),
            [this](int logical) {
                const QHeaderView* h = frozen_->horizontalHeader();
                // The overlay header has already cycled its own indicator on the click. Copying it
                // keeps this view's header, which other code reads, in step.
                horizontalHeader()->setSortIndicator(h->sortIndicatorSection(), h->sortIndicatorOrder());
                // Re-emitted from this view's header, so code connected only to that header also
                // handles clicks on frozen titles.
                emit horizontalHeader()->sectionClicked(logical);
            });
}

void FrozenTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    frozen_->setModel(model);
    // Sharing the selection model makes a selection in either view show in both. It has to follow
    // QTableView::setModel, which creates a new selection model.
    frozen_->setSelectionModel(selectionModel());
    syncFrozen();
}

void FrozenTableView::setFrozenCount(int n) {
    // The count is not clamped. A count past the number of columns freezes every column, because
    // the loops stop at columnCount.
    frozenCount_ = n;
    syncFrozen();
}

void FrozenTableView::syncFrozen() {
    // Without a model there are no columns to copy. setModel calls this again once a model is set.
    if (!model()) return;
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    frozen_->setEditTriggers(editTriggers());
    frozen_->setAlternatingRowColors(alternatingRowColors());
    frozen_->setPalette(palette());
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    // The same header height in both views keeps their rows on the same lines.
    frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    frozen_->horizontalHeader()->setSortIndicatorShown(horizontalHeader()->isSortIndicatorShown());
    frozen_->horizontalHeader()->setSortIndicator(horizontalHeader()->sortIndicatorSection(),
                                                  horizontalHeader()->sortIndicatorOrder());
    for (int c = 0; c < model()->columnCount(); ++c) {
        // The overlay shows a column only if it is frozen and also shown in this view. Every other
        // column is hidden in the overlay.
        const bool show = c < frozenCount_ && !isColumnHidden(c);
        frozen_->setColumnHidden(c, !show);
        if (show) frozen_->setColumnWidth(c, columnWidth(c));
    }
    updateFrozenGeometry();
}

int FrozenTableView::frozenWidth() const {
    int w = 0;
    // Counts only columns that exist and are shown. With widths 80 and 120 and frozenCount_ 2 the
    // result is 200; with no model it is 0.
    for (int c = 0; model() && c < frozenCount_ && c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) w += columnWidth(c);
    return w;
}

void FrozenTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void FrozenTableView::updateGeometries() {
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

void FrozenTableView::updateFrozenGeometry() {
    const int w = frozenWidth();
    // When no frozen column is visible, the overlay is hidden instead of being left as a sliver.
    frozen_->setVisible(w > 0);
    // The overlay sits right of the vertical header and inside the frame. It is one pixel wider
    // than its columns to hold its right border, and tall enough for the header plus the viewport.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), w + 1,
                         viewport()->height() + horizontalHeader()->height());
}

QModelIndex FrozenTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Moving left into the columns hidden under the overlay scrolls them out from under it.
    if (cursorAction == MoveLeft && current.column() >= frozenCount_ &&
        visualRect(current).topLeft().x() < frozenWidth()) {
        // Only the scroll position changes; the index is returned as it is. Example: with
        // frozenWidth 200 and the new cell's left edge at 150, the scroll value drops by 50, so
        // the cell starts just right of the overlay.
        const int newValue =
            horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.column() >= frozenCount_) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // A frozen cell is always in view sideways: scroll only up or down.
    const int h = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(h);
}

}  // namespace qhfb

namespace qhfb {

void FrozenTableView::commitEditor() {
    // Either view may hold an editor: the overlay edits frozen cells, and this view edits the
    // rest.
    for (QTableView* v : {static_cast<QTableView*>(this), frozen_}) {
        // An open cell editor is a direct child of the view's viewport.
        const auto editors = v->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* editor : editors) {
            if (!editor->isVisible()) continue;
            // commitData and closeEditor are the views' own slots for an editor that finishes.
            QMetaObject::invokeMethod(v, "commitData", Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(
                v, "closeEditor", Q_ARG(QWidget*, editor),
                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        }
    }
}

}  // namespace qhfb
