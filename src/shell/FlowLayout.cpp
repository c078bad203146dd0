/*
 * A QLayout that places visible items left to right and wraps them into a new row when the width
 * runs out. Each row is as tall as its tallest item, and items are centred vertically in it.
 * doLayout both measures (heightForWidth) and places (setGeometry), so the height reported for a
 * width matches the placement. The layout owns its items and deletes them in its destructor.
 */
#include "shell/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace qhfb {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
    // An out-of-range index returns null, which is what ends the destructor's loop.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// The widest and tallest single minimum size plus margins is enough for each item to fit on a row
// of its own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything.
    int w = 0, h = 0, n = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        w += item->sizeHint().width() + (n++ ? hSpacing_ : 0);
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // Items of one row share its height and are centred in it.
    QList<std::pair<QLayoutItem*, QRect>> row;
    auto flush = [&] {
        if (apply)
            for (auto& [item, r] : row)
                item->setGeometry(QRect(r.x(), y + (rowHeight - r.height()) / 2, r.width(), r.height()));
        row.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The width is the hint clipped to the area, but never below the item's minimum width, so
        // an item can overflow a narrow area.
        const int w = std::max(std::min(hint.width(), area.width()), item->minimumSize().width());
        // A wrap happens only when the row already holds an item, so an item wider than the area
        // still takes a row of its own rather than leaving an empty row behind.
        if (x > area.x() && x + w > area.right() + 1) {
            flush();
            x = area.x();
            y += rowHeight + vSpacing_;
            rowHeight = 0;
        }
        row.push_back({item, QRect(x, y, w, hint.height())});
        x += w + hSpacing_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    flush();
    // The result is the bottom of the last row relative to rect's top, plus the bottom margin; the
    // top margin is already in y. For example, with zero margins, two rows 20 high and vSpacing 5
    // give 45.
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace qhfb
