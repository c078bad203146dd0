#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <functional>

#include "stats/Statistics.h"

class QBarSeries;
class QChartView;
class QPushButton;
class QTableWidget;

namespace qhfb {

class TaskStore;
class Prompts;
struct WorkingSet;

// The statistics detail window (统计详情): a bar chart comparing the classes of one grade on one
// counted item, chosen in two lists on the left, and the chart saved as a picture.
class ChartWindow : public QDialog {
    Q_OBJECT
public:
    ChartWindow(TaskStore& store, const WorkingSet& ws, Prompts& prompts, QWidget* parent = nullptr);

    // Fills both lists and draws grade 1 with the first counted item, the lists' events held back.
    void fillAndDraw();
    // Draws the chart of a grade and item (reshowChart); the title from the lists' current rows.
    void drawChart(int jiid, int fid);
    const ChartData& chartData() const { return data_; }
    QChartView* chartView() const { return view_; }
    QTableWidget* gradeList() const { return gradeList_; }
    QTableWidget* itemList() const { return itemList_; }
    void setFileShower(std::function<void(const QString&)> show) { showFile_ = std::move(show); }

    // The picture's file and format for the save dialog's answer: a name ending in .png (any case)
    // is a PNG; the PNG type appends ".png"; otherwise ".BMP" is appended unless the name ends in
    // exactly ".BMP" (a.bmp becomes a.bmp.BMP).
    static QString picturePath(const QString& chosen, int filterIndex, QByteArray* format);

    // The colour of the k-th class (from 0): twenty distinct colours, each dark enough to stand out
    // on white as a bar and as a legend swatch; the 21st class takes the first colour again.
    static QColor classColour(int k);
    // How the values stand over bars `barWidth` pixels wide: level when the widest text fits,
    // upright when a line of the font fits, upright in a smaller font (down to 7 pixels) when that
    // fits, else not at all (the value is then in the bar's tooltip). Labels never overlap.
    struct BarLabels {
        bool visible = true;
        int angle = 0;
        QFont font;
    };
    static BarLabels barLabels(double barWidth, const QStringList& texts, const QFont& font);
    // The value as a bar's label shows it.
    static QString valueText(double value);

public slots:
    // The save dialog, then the chart as a picture, shown in the file manager.
    void saveChart();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectionMoved();
    // Lays out the value labels for the plot area's width (after every resize and redraw).
    void placeLabels();
    int selectedId(QTableWidget* list) const;

    TaskStore& store_;
    const WorkingSet& ws_;
    Prompts& prompts_;
    QTableWidget* gradeList_;
    QTableWidget* itemList_;
    QChartView* view_;
    QBarSeries* bars_ = nullptr;
    double topValue_ = 0;
    double axisTop_ = 0;
    bool placing_ = false;
    ChartData data_;
    bool filling_ = false;
    std::function<void(const QString&)> showFile_;
};

}  // namespace qhfb
