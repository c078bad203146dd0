/*
 * Builds the statistics detail dialog: two one-column lists of grades and counted items beside a
 * chart view, and a button that saves the view as a picture. Showing the dialog fills both lists
 * and draws a chart. After that, each change of current row in either list redraws from the two
 * selected ids; the filling_ flag holds those events back during the fill. Each draw replaces the
 * whole QChart, keeps the new bar series in bars_ and the peak value in topValue_. placeLabels
 * then sizes the value labels and the value axis from the plot area, and runs again whenever the
 * plot area changes.
 */
#include "shell/stats/ChartWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLegendMarker>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>
#include <iterator>

#include "common/Prompts.h"
#include "division/WorkingSet.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("统计详情");
const QString kSaveTitle = QStringLiteral("保存图片");
const QString kPictureFilter = QStringLiteral("图片|*.BMP|PNG 图片|*.png");
// Each list item carries its entry's id under this role, apart from the shown name; rowOfId and
// selectedId read it back.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr size_t kRoomyLegend = 12;  // classes whose legend lines fit at the usual font size

// One read-only column of centred names with whole-row single selection. columnWidth sets the
// column, which then stretches to fill listWidth, the list's fixed width, with no horizontal
// scroll bar.
QTableWidget* makeList(QWidget* parent, const QString& name, const QString& title, int columnWidth,
                       int listWidth) {
    auto* list = new QTableWidget(0, 1, parent);
    list->setObjectName(name);
    list->setHorizontalHeaderLabels({title});
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(25);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setColumnWidth(0, columnWidth);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setFixedWidth(listWidth);
    return list;
}

// Replaces the rows with the entries, in their order. setRowCount drops any rows beyond the new
// count, and each new item holds the name as text and the id under kIdRole.
void fillList(QTableWidget* list, const std::vector<ListEntry>& entries) {
    list->setRowCount(static_cast<int>(entries.size()));
    for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
        auto* item = new QTableWidgetItem(entries[static_cast<size_t>(r)].name);
        item->setData(kIdRole, entries[static_cast<size_t>(r)].id);
        item->setTextAlignment(Qt::AlignCenter);
        list->setItem(r, 0, item);
    }
}

// Linear search for the row whose item holds `id`; returns -1 when no row does, which includes an
// empty list.
int rowOfId(const QTableWidget* list, int id) {
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->data(kIdRole).toInt() == id) return r;
    return -1;
}
}  // namespace

ChartWindow::ChartWindow(TaskStore& store, const WorkingSet& ws, Prompts& prompts, QWidget* parent)
    : QDialog(parent), store_(store), ws_(ws), prompts_(prompts) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(kTitle);
    setMinimumSize(720, 460);
    resize(900, 560);
    auto* v = new QVBoxLayout(this);
    auto* h = new QHBoxLayout;
    v->addLayout(h, 1);
    gradeList_ = makeList(this, QStringLiteral("gradeList"), QStringLiteral("年级"), 70, 100);
    itemList_ = makeList(this, QStringLiteral("itemList"), QStringLiteral("统计项目"), 110, 130);
    h->addWidget(gradeList_);
    h->addWidget(itemList_);
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    view_ = new QChartView(chart, this);
    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    h->addWidget(view_, 1);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    auto* save = new QPushButton(kSaveTitle, this);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    bar->addWidget(save);
    bar->addWidget(close);
    v->addLayout(bar);
    close->setDefault(true);
    connect(save, &QPushButton::clicked, this, &ChartWindow::saveChart);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Both lists send their current-cell changes to selectionMoved, which ignores them while
    // fillAndDraw is filling.
    connect(gradeList_, &QTableWidget::currentCellChanged, this, [this] { selectionMoved(); });
    connect(itemList_, &QTableWidget::currentCellChanged, this, [this] { selectionMoved(); });
    setTabOrder(gradeList_, itemList_);
    setTabOrder(itemList_, save);
    setTabOrder(save, close);
}

// The lists and chart are rebuilt on every show, so a reopened dialog reflects the store as it is
// at that moment.
void ChartWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fillAndDraw();
}

void ChartWindow::fillAndDraw() {
    // Without an open store and its student table nothing is filled, and the lists keep whatever
    // rows they had.
    if (!store_.isOpen() || !store_.hasStudentTable()) return;
    // setCurrentCell below fires currentCellChanged. filling_ makes selectionMoved skip those
    // calls, so the chart is drawn once at the end instead of after each step.
    filling_ = true;
    fillList(gradeList_, chartGrades(store_.db()));
    fillList(itemList_, chartItems(store_.db()));
    const int item = firstChartItem(ws_);
    // If grade id 1 or the first chart item has no row, row 0 becomes current instead, but
    // drawChart below is still called with 1 and `item`.
    const int gradeRow = rowOfId(gradeList_, 1);
    const int itemRow = rowOfId(itemList_, item);
    gradeList_->setCurrentCell(gradeRow >= 0 ? gradeRow : 0, 0);
    itemList_->setCurrentCell(itemRow >= 0 ? itemRow : 0, 0);
    filling_ = false;
    drawChart(1, item);
}

// Id held by the current row's item, or 0 when no row is current or the row has no item.
int ChartWindow::selectedId(QTableWidget* list) const {
    const int r = list->currentRow();
    return r >= 0 && list->item(r, 0) ? list->item(r, 0)->data(kIdRole).toInt() : 0;
}

void ChartWindow::selectionMoved() {
    if (filling_) return;
    drawChart(selectedId(gradeList_), selectedId(itemList_));
}

void ChartWindow::drawChart(int jiid, int fid) {
    if (!store_.isOpen() || !store_.hasStudentTable()) return;
    try {
        // Any std::exception from reshowChart leaves an empty ChartData, so the chart below is
        // drawn with no classes and a single blank category.
        data_ = reshowChart(store_.db(), ws_, jiid, fid);
    } catch (const std::exception&) {
        data_ = ChartData();
    }
    // A fresh chart each time: series, axes and their labels of the previous one go with it.
    QChart* old = view_->chart();
    bars_ = nullptr;  // goes with the old chart
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    view_->setChart(chart);
    // setChart releases the view's hold on the previous chart without deleting it, so it is
    // deleted here. Deleting it also deletes its series and axes, which is why bars_ was cleared
    // first.
    delete old;
    // Many classes: a smaller legend, so that every class keeps its line beside the chart.
    if (data_.classes.size() > kRoomyLegend) {
        QFont small = chart->legend()->font();
        // The point size shrinks in proportion to the class count. A 9-point legend with 18
        // classes gives 9 × 12 / 18 = 6, which the floor raises to 6.5.
        small.setPointSizeF(std::max(6.5, small.pointSizeF() * kRoomyLegend / double(data_.classes.size())));
        chart->legend()->setFont(small);
    }
    auto* series = new QBarSeries;
    bars_ = series;
    series->setBarWidth(0.85);  // of each category's room; the classes' bars share it
    // The white label series first: it carries the category labels and shows no visible bars.
    auto* labels = new QBarSet(data_.labelSeriesTitle);
    labels->setColor(Qt::white);
    labels->setBorderColor(Qt::white);
    // One zero per category, so the label set spans every category just as the class sets do.
    for (qsizetype i = 0; i < data_.labels.size(); ++i) labels->append(0);
    series->append(labels);
    int k = 0;
    for (const ChartSeries& s : data_.classes) {
        auto* set = new QBarSet(s.title);
        for (double value : s.values) set->append(value);
        // Colours go by position in data_.classes, so a class keeps its colour only while the
        // class order stays the same.
        const QColor colour = classColour(k++);
        set->setColor(colour);
        set->setBorderColor(colour.darker(115));
        set->setLabelColor(Qt::black);
        series->append(set);
    }
    chart->addSeries(series);
    // Values over the bars of the classes; the label series' zeros stay unlabelled.
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPrecision(6);
    labels->setLabelColor(Qt::transparent);
    // A bar too narrow for its label tells its value on hovering.
    connect(series, &QBarSeries::hovered, this, [this](bool on, int index, QBarSet* set) {
        // The label set is recognised by its title. For class bars the tooltip shows the set's
        // title and the value formatted by valueText, matching the bar label. Leaving a bar hides
        // the tooltip.
        if (on && set && set->label() != data_.labelSeriesTitle && index >= 0 && index < set->count())
            QToolTip::showText(QCursor::pos(),
                               set->label() + QStringLiteral("：") + valueText(set->at(index)));
        else
            QToolTip::hideText();
    });
    auto* x = new QBarCategoryAxis;
    // A category axis with no categories gets one empty category, so the axis is never empty.
    x->append(data_.labels.isEmpty() ? QStringList{QString()} : data_.labels);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // axisTop_ is reset so that placeLabels compares against a fresh value for the new chart.
    topValue_ = 0;
    axisTop_ = 0;
    for (const ChartSeries& s : data_.classes)
        for (double value : s.values) topValue_ = std::max(topValue_, value);
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Hides the label series' legend marker. A marker is hidden only when it is the first marker
    // of the series and its label equals the label series' title.
    for (QLegendMarker* m : chart->legend()->markers(series))
        if (m->label() == data_.labelSeriesTitle && m == chart->legend()->markers(series).first())
            m->setVisible(false);
    // Each new plot area, whether from a resize or a re-layout, plans the labels again;
    // placeLabels guards against re-entry.
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeLabels(); });
    placeLabels();

    // Title from the lists' current rows: item + "（年级：" + grade + "）", size 10, black.
    const int g = gradeList_->currentRow();
    const int i = itemList_->currentRow();
    const QString grade = g >= 0 && gradeList_->item(g, 0) ? gradeList_->item(g, 0)->text() : QString();
    const QString item = i >= 0 && itemList_->item(i, 0) ? itemList_->item(i, 0)->text() : QString();
    chart->setTitle(item + QStringLiteral("（年级：") + grade + QStringLiteral("）"));
    QFont f = chart->titleFont();
    f.setPointSize(10);
    chart->setTitleFont(f);
    chart->setTitleBrush(Qt::black);
}

QColor ChartWindow::classColour(int k) {
    // Twenty colours chosen far apart (at least 16 in CIELAB distance), each with a contrast of at
    // least 3:1 against white.
    static const QRgb kColours[] = {0x1f77b4, 0xef6c00, 0x2ca02c, 0xad1457, 0x6a1b9a, 0x8d6e63, 0x00897b,
                                    0x827717, 0xb71c1c, 0x1b5e20, 0x9467bd, 0x37474f, 0x393b79, 0x4e342e,
                                    0x3949ab, 0x558b2f, 0x006064, 0x1565c0, 0xd81b60, 0x546e7a};
    constexpr int n = static_cast<int>(std::size(kColours));
    // The double modulo also maps negative k into 0..n-1. With n = 20, k = -1 gives ((-1 % 20) +
    // 20) % 20 = 19, and k = 20 gives 0.
    return QColor(kColours[((k % n) + n) % n]);
}

// Six significant digits in %g style, the same precision the series' labels use, so tooltip and
// label agree.
QString ChartWindow::valueText(double value) { return QString::number(value, 'g', 6); }

// Tries the options in order of preference and returns the first that fits; `plan` starts visible
// and level, in the given font. Example: the widest text is 30 px and the bar is 20 px wide, so
// level fails (32 > 20). If the font's line height is 15, then 17 ≤ 20 and the labels stand
// upright at -90 in the same font.
ChartWindow::BarLabels ChartWindow::barLabels(double barWidth, const QStringList& texts, const QFont& font) {
    BarLabels plan;
    plan.font = font;
    const QFontMetricsF fm(font);
    double widest = 0;
    for (const QString& t : texts) widest = std::max(widest, fm.horizontalAdvance(t));
    constexpr double gap = 2;  // between neighbouring labels
    if (widest + gap <= barWidth) return plan;
    plan.angle = -90;
    if (fm.height() + gap <= barWidth) return plan;
    // Smaller and upright, down to 7 pixels.
    for (int px = static_cast<int>(std::floor(barWidth - gap)); px >= 7; --px) {
        QFont small = font;
        small.setPixelSize(px);
        if (QFontMetricsF(small).height() + gap <= barWidth) {
            plan.font = small;
            return plan;
        }
    }
    plan.visible = false;
    return plan;
}

void ChartWindow::placeLabels() {
    // A new axis range lays the chart out again, which reports its plot area again.
    if (placing_) return;
    // The rollback clears placing_ on every return path, including the early returns below.
    const QScopedValueRollback<bool> guard(placing_, true);
    QChart* chart = view_->chart();
    // Needs the series, a chart, at least one class set besides the label set, and some
    // categories; otherwise the axis range is left as it is.
    if (!bars_ || !chart || bars_->count() < 2 || data_.labels.isEmpty()) return;
    const QList<QBarSet*> sets = bars_->barSets();
    // Each category's room, shared by every set (the label series included).
    const double barWidth = chart->plotArea().width() / static_cast<double>(data_.labels.size()) *
                            bars_->barWidth() / static_cast<double>(sets.size());
    QStringList texts;
    for (const ChartSeries& s : data_.classes)
        for (double value : s.values) texts << valueText(value);
    // The font of set 1, the first class, is the base. The planned font then goes to every class
    // set, while the label set keeps its transparent labels.
    const BarLabels plan = barLabels(barWidth, texts, sets.value(1)->labelFont());
    bars_->setLabelsVisible(plan.visible);
    bars_->setLabelsAngle(plan.angle);
    for (int i = 1; i < sets.size(); ++i) sets[i]->setLabelFont(plan.font);
    // Room above the highest bar for its label: a line level, the widest text upright.
    double labelHeight = QFontMetricsF(plan.font).height() + 4;
    if (plan.angle != 0) {
        labelHeight = 4;
        for (const QString& t : texts)
            labelHeight = std::max(labelHeight, QFontMetricsF(plan.font).horizontalAdvance(t) + 4);
    }
    // The plot height has a floor of 40 pixels, so a tiny plot cannot make the label ratio huge.
    const double plotHeight = std::max(40.0, chart->plotArea().height());
    double top = topValue_ > 0 ? topValue_ : 1;
    // Visible labels add their share of the plot height, capped at doubling the top. Example:
    // 20-pixel labels on a 400-pixel plot with a top value of 50 give 50 × 1.05 = 52.5. Hidden
    // labels always get 5%. A top value of 0 is treated as 1.
    if (plan.visible)
        top *= 1 + std::min(1.0, labelHeight / plotHeight);
    else
        top *= 1.05;
    // The axis ends on a round number above that; unchanged when the room did not change, so that
    // the new axis labels do not lay the chart out again and again.
    if (qFuzzyCompare(top, axisTop_)) return;
    axisTop_ = top;
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        if (auto* y = qobject_cast<QValueAxis*>(axis)) {
            y->setRange(0, top);
            // applyNiceNumbers may move the end above `top` to a round value. axisTop_ keeps the
            // unrounded `top` for the next comparison.
            y->applyNiceNumbers();
        }
    }
}

// An empty answer (a cancelled dialog) gives an empty path and leaves `format` untouched. The
// case-insensitive .png test comes first, so a name ending in .PNG stays as it is whatever type
// was chosen. Filter index 2 appends .png; every other case is BMP, and withBmpExtension settles
// the name.
QString ChartWindow::picturePath(const QString& chosen, int filterIndex, QByteArray* format) {
    if (chosen.isEmpty()) return {};
    if (chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        *format = "PNG";
        return chosen;
    }
    if (filterIndex == 2) {
        *format = "PNG";
        return chosen + QStringLiteral(".png");
    }
    *format = "BMP";
    return withBmpExtension(chosen);
}

void ChartWindow::saveChart() {
    const int g = gradeList_->currentRow();
    const int i = itemList_->currentRow();
    const QString proposed =
        chartPictureName(g >= 0 && gradeList_->item(g, 0) ? gradeList_->item(g, 0)->text() : QString(),
                         i >= 0 && itemList_->item(i, 0) ? itemList_->item(i, 0)->text() : QString(),
                         QDateTime::currentDateTime());
    // `type` starts at 1; the prompt reports the chosen filter back through it. The proposed name
    // comes from the current grade and item texts and the current time.
    int type = 1;
    const QString chosen = prompts_.saveFileNameAndType(kSaveTitle, kPictureFilter, proposed, &type);
    QByteArray format;
    const QString path = picturePath(chosen, type, &format);
    if (path.isEmpty()) return;
    // The picture is the view as grabbed on screen, at its current size. On failure the message
    // names the path, and the file shower is not called.
    if (!view_->grab().save(path, format.constData())) {
        prompts_.message(QStringLiteral("无法保存图片：") + path);
        return;
    }
    // showFile_ is optional; when it is unset, the save ends without showing the file.
    if (showFile_) showFile_(path);
}

}  // namespace qhfb
