#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <algorithm>
#include <functional>

#include "exchange/ImportShared.h"

class QPushButton;

namespace qhfb {

class SheetFileRow;

// The frame both sheet import windows share: the top row, the preview beside its example picture,
// the message list with 导入/取消 at its right. Enter imports wherever the focus is and never
// re-opens the file dialog (the top row's 打开...). Returns the import and cancel buttons.
struct ImportButtons {
    QPushButton* importButton;
    QPushButton* cancelButton;
};
ImportButtons layoutImportWindow(QWidget* window, SheetFileRow* top, QWidget* preview, QWidget* example,
                                 QWidget* messages, const QString& importText);

// The rows of a preview grid as a table model: the titles are the horizontal header, so that a
// sheet of ten thousand rows shows at once without one widget item per cell.
class PreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellColor = std::function<QColor(int row, int col, const QString& text)>;

    explicit PreviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setGrid(PreviewGrid grid);
    // An empty grid of `cols` columns and `rows` empty rows.
    void clear(int cols, int rows);
    void setCellColor(CellColor color) { color_ = std::move(color); }
    void setCentred(bool centred) { centred_ = centred; }
    const PreviewGrid& grid() const { return grid_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    PreviewGrid grid_;
    int cols_ = 0;
    CellColor color_;
    bool centred_ = false;
};

// The read-only preview grid of the import windows.
class PreviewTable : public QTableView {
    Q_OBJECT
public:
    explicit PreviewTable(QWidget* parent = nullptr);

    PreviewModel* previewModel() const { return model_; }
    void setGrid(const PreviewGrid& grid);
    // Back to an empty grid of 3 columns and one empty row under the titles.
    void clearGrid();

    // What a person reads in the grid: row 0 is the title row, the data rows follow.
    QString cell(int row, int col) const;
    int gridRows() const { return model_->rowCount() + 1; }
    int gridColumns() const { return model_->columnCount(); }

private:
    PreviewModel* model_;
};

}  // namespace qhfb
