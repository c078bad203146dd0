#pragma once

#include <QScrollArea>

#include "stats/Statistics.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace qhfb {

class TaskStore;
struct WorkingSet;

// The gender pie of the side bar, painted directly.
class ChartThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit ChartThumbnail(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 90}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hover_ = false;
};

class GenderPieWidget : public QWidget {
    Q_OBJECT
public:
    explicit GenderPieWidget(QWidget* parent = nullptr);
    void setCounts(int male, int female);
    QSize sizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int male_ = 0;
    int female_ = 0;
};

// The statistics side bar beside the student list: class averages, score-layer counts and the
// gender pie of the selected tree node.
class StatsSideBar : public QScrollArea {
    Q_OBJECT
public:
    StatsSideBar(TaskStore& store, WorkingSet& ws, QWidget* parent = nullptr);

    // Rebuilds both grids and the pie for a tree node (kind, id).
    void refresh(int kind, int id);
    void clear();
    int layerIndex() const;
    QTableWidget* averageGrid() const { return dbTj_; }
    QTableWidget* layerGrid() const { return dbTj2_; }

signals:
    void layerChanged();
    // The chart thumbnail was clicked: the statistics detail window.
    void chartRequested();

private:
    void fill(QTableWidget* grid, const StatTable& table);
    void layoutGrids();

    TaskStore& store_;
    WorkingSet& ws_;
    QTableWidget* dbTj_;
    QTableWidget* dbTj2_;
    QComboBox* cbbTj_;
    QLabel* pieHeader_;
    GenderPieWidget* pie_;
    int kind_ = 0;
    int id_ = 0;
};

}  // namespace qhfb
