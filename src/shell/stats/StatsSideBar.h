#pragma once

#include <QPixmap>
#include <QScrollArea>

#include "stats/Statistics.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPieSeries;
class QPushButton;
class QTableWidget;

namespace qhfb {

class TaskStore;
struct WorkingSet;

// The chart thumbnail of the side bar: a stored preview picture, and a second, highlighted one while
// the mouse is over it or over its header.
class ChartThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit ChartThumbnail(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 90}; }
    bool highlighted() const { return hover_; }
    void setHighlighted(bool on);
    // The two stored pictures: normal and highlighted.
    static QPixmap preview(const QSize& size, bool highlighted);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hover_ = false;
    QPixmap normal_;
    QPixmap lit_;
};

// The gender pie: two slices 男 and 女 with value labels pointing at them and the values in the legend.
class GenderPieWidget : public QWidget {
    Q_OBJECT
public:
    explicit GenderPieWidget(QWidget* parent = nullptr);
    void setCounts(int male, int female);
    int male() const { return male_; }
    int female() const { return female_; }
    QPieSeries* series() const { return series_; }
    QSize sizeHint() const override { return {220, 190}; }

private:
    QChartView* view_;
    QPieSeries* series_;
    int male_ = 0;
    int female_ = 0;
};

// The statistics side bar beside the student list: class averages, score-layer counts, the chart
// thumbnail and the gender pie of the selected tree node.
class StatsSideBar : public QScrollArea {
    Q_OBJECT
public:
    StatsSideBar(TaskStore& store, WorkingSet& ws, QWidget* parent = nullptr);

    // Rebuilds both grids and the pie for a tree node (kind, id).
    void refresh(int kind, int id);
    void clear();
    int layerIndex() const;
    void setLayerIndex(int index);
    // Shows a statistics table for print or export in the average grid, until the next refresh.
    void stage(const StatTable& table);
    QTableWidget* averageGrid() const { return dbTj_; }
    QTableWidget* layerGrid() const { return dbTj2_; }
    QComboBox* layerChoice() const { return cbbTj_; }
    ChartThumbnail* chartThumbnail() const { return chart_; }
    GenderPieWidget* genderPie() const { return pie_; }
    QPushButton* summaryButton() const { return btnShowTj_; }
    // Re-lays out both grids' columns (after the student list re-laid out its own).
    void layoutGrids();

signals:
    void layerChanged();
    // The chart thumbnail or its header was clicked: the statistics detail window.
    void chartRequested();
    // 所有统计数据...: the division summary of the whole school.
    void summaryRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(QTableWidget* grid, const StatTable& table);

    TaskStore& store_;
    WorkingSet& ws_;
    QTableWidget* dbTj_;
    QTableWidget* dbTj2_;
    QComboBox* cbbTj_;
    QPushButton* btnShowTj_;
    QWidget* chartHeader_;
    QLabel* chartHeaderLabel_;
    ChartThumbnail* chart_;
    QLabel* pieHeader_;
    GenderPieWidget* pie_;
    int kind_ = 0;
    int id_ = 0;
};

}  // namespace qhfb
