/*
 * Backs the read-only preview grid of the sheet import windows with a flat table model, and lays
 * those windows out. PreviewModel holds one PreviewGrid: its titles feed the horizontal header and
 * its rows feed the cells. An optional colour callback and a centring flag are read on every
 * data() call. PreviewTable wraps the model in a view whose cell() numbers the title row as row 0,
 * and layoutImportWindow builds the two buttons and places the caller's widgets around them.
 */
#include "shell/imports/PreviewTable.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>

#include "shell/imports/SheetImportFrame.h"

namespace qhfb {

// The column count is the widest of the titles and of every row, so ragged rows still fit. Titles
// of 3 and one row of 5 cells give 5 columns; the cells a row lacks and the titles past the third
// show empty. The reset makes attached views query everything again.
void PreviewModel::setGrid(PreviewGrid grid) {
    beginResetModel();
    grid_ = std::move(grid);
    cols_ = int(grid_.titles.size());
    for (const QStringList& r : grid_.rows) cols_ = std::max(cols_, int(r.size()));
    endResetModel();
}

// Leaves no titles, so every header reads empty, and fills the grid with rows empty rows that show
// blank cells across cols columns.
void PreviewModel::clear(int cols, int rows) {
    beginResetModel();
    grid_ = PreviewGrid{};
    grid_.rows.assign(rows, QStringList());
    cols_ = cols;
    endResetModel();
}

// Flat table: only the invisible root has children.
int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(grid_.rows.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const QStringList& row = grid_.rows[index.row()];
    const QString text = index.column() < row.size() ? row[index.column()] : QString();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return text;
        // The callback's colour fills the cell; an invalid colour keeps the view's own background.
        case Qt::BackgroundRole:
            if (color_) {
                const QColor c = color_(index.row(), index.column(), text);
                if (c.isValid()) return c;
            }
            return {};
        // Whenever a colour callback is set, the text is black in every cell, coloured or not.
        case Qt::ForegroundRole:
            return color_ ? QVariant(QColor(Qt::black)) : QVariant();
        case Qt::TextAlignmentRole:
            return centred_ ? QVariant(Qt::AlignCenter) : QVariant();
        default:
            return {};
    }
}

// Only horizontal display text is given; sections past the last title read as an empty string.
QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section < grid_.titles.size() ? grid_.titles[section] : QString();
}

PreviewTable::PreviewTable(QWidget* parent) : QTableView(parent), model_(new PreviewModel(this)) {
    setModel(model_);
    // The grid cannot be edited and shows no row numbers; it opens as the empty grid of clearGrid.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setDefaultSectionSize(80);
    horizontalHeader()->setHighlightSections(false);
    clearGrid();
}

void PreviewTable::setGrid(const PreviewGrid& grid) {
    model_->setGrid(grid);
    scrollToTop();
}

void PreviewTable::clearGrid() { model_->clear(3, 1); }

// Row 0 comes from the header and each later row from model row row-1, so cell(2, 1) reads model
// row 1, column 1, which is the second data row.
QString PreviewTable::cell(int row, int col) const {
    if (row == 0) return model_->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    return model_->data(model_->index(row - 1, col), Qt::DisplayRole).toString();
}

// Import is the default button, and the open and cancel buttons never take that role when focused,
// so Enter goes to import. The preview and the messages take the spare width and the middle row
// takes the spare height. The stretch above the button column pushes 导入 and 取消 to its bottom.
ImportButtons layoutImportWindow(QWidget* window, SheetFileRow* top, QWidget* preview, QWidget* example,
                                 QWidget* messages, const QString& importText) {
    auto* importButton = new QPushButton(importText, window);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), window);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton* b : {importButton, cancelButton}) b->setMinimumSize(96, 30);
    for (QPushButton* b : {top->openButton(), cancelButton}) b->setAutoDefault(false);

    auto* middle = new QHBoxLayout;
    middle->addWidget(preview, 1);
    middle->addWidget(example);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(messages, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    return {importButton, cancelButton};
}

}  // namespace qhfb
