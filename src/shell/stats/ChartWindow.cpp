#include "shell/stats/ChartWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLegendMarker>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "common/Prompts.h"
#include "division/WorkingSet.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

namespace {
const QString kTitle = QStringLiteral("统计详情");
const QString kSaveTitle = QStringLiteral("保存图片");
const QString kPictureFilter = QStringLiteral("图片|*.BMP|PNG 图片|*.png");
constexpr int kIdRole = Qt::UserRole + 1;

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

void fillList(QTableWidget* list, const std::vector<ListEntry>& entries) {
    list->setRowCount(static_cast<int>(entries.size()));
    for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
        auto* item = new QTableWidgetItem(entries[static_cast<size_t>(r)].name);
        item->setData(kIdRole, entries[static_cast<size_t>(r)].id);
        item->setTextAlignment(Qt::AlignCenter);
        list->setItem(r, 0, item);
    }
}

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
    connect(gradeList_, &QTableWidget::currentCellChanged, this, [this] { selectionMoved(); });
    connect(itemList_, &QTableWidget::currentCellChanged, this, [this] { selectionMoved(); });
    setTabOrder(gradeList_, itemList_);
    setTabOrder(itemList_, save);
    setTabOrder(save, close);
}

void ChartWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fillAndDraw();
}

void ChartWindow::fillAndDraw() {
    if (!store_.isOpen() || !store_.hasStudentTable()) return;
    filling_ = true;
    fillList(gradeList_, chartGrades(store_.db()));
    fillList(itemList_, chartItems(store_.db()));
    const int item = firstChartItem(ws_);
    const int gradeRow = rowOfId(gradeList_, 1);
    const int itemRow = rowOfId(itemList_, item);
    gradeList_->setCurrentCell(gradeRow >= 0 ? gradeRow : 0, 0);
    itemList_->setCurrentCell(itemRow >= 0 ? itemRow : 0, 0);
    filling_ = false;
    drawChart(1, item);
}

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
        data_ = reshowChart(store_.db(), ws_, jiid, fid);
    } catch (const std::exception&) {
        data_ = ChartData();
    }
    // A fresh chart each time: series, axes and their labels of the previous one go with it.
    QChart* old = view_->chart();
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    view_->setChart(chart);
    delete old;
    auto* series = new QBarSeries;
    // The white label series first: it carries the category labels and shows no visible bars.
    auto* labels = new QBarSet(data_.labelSeriesTitle);
    labels->setColor(Qt::white);
    labels->setBorderColor(Qt::white);
    for (qsizetype i = 0; i < data_.labels.size(); ++i) labels->append(0);
    series->append(labels);
    for (const ChartSeries& s : data_.classes) {
        auto* set = new QBarSet(s.title);
        for (double value : s.values) set->append(value);
        set->setLabelColor(Qt::black);
        series->append(set);
    }
    chart->addSeries(series);
    // Values over the bars of the classes; the label series' zeros stay unlabelled.
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPrecision(4);
    series->setLabelsVisible(true);
    // Averages such as 76.73 are wider than a bar: standing upright they no longer run together.
    bool fractions = false;
    for (const ChartSeries& s : data_.classes)
        for (double value : s.values) fractions |= value != std::floor(value);
    if (fractions) series->setLabelsAngle(-90);
    labels->setLabelColor(Qt::transparent);
    auto* x = new QBarCategoryAxis;
    x->append(data_.labels.isEmpty() ? QStringList{QString()} : data_.labels);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    double top = 0;
    for (const ChartSeries& s : data_.classes)
        for (double value : s.values) top = std::max(top, value);
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    for (QLegendMarker* m : chart->legend()->markers(series))
        if (m->label() == data_.labelSeriesTitle && m == chart->legend()->markers(series).first())
            m->setVisible(false);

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
    int type = 1;
    const QString chosen = prompts_.saveFileNameAndType(kSaveTitle, kPictureFilter, proposed, &type);
    QByteArray format;
    const QString path = picturePath(chosen, type, &format);
    if (path.isEmpty()) return;
    if (!view_->grab().save(path, format.constData())) {
        prompts_.message(QStringLiteral("无法保存图片：") + path);
        return;
    }
    if (showFile_) showFile_(path);
}

}  // namespace qhfb
