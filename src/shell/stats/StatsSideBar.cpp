/*
 * Builds the statistics side bar: a scroll area holding an averages grid, a score-layer grid with
 * its layer combo box, a clickable chart thumbnail and a gender pie. refresh remembers the tree
 * node and asks reshowTjBd for that node's averages, layer counts and gender counts at the combo
 * box's layer. It then fills both grids and the pie, and layoutGrids sizes the header, the grids
 * and the bar's own width from what was filled. Changing the combo box reruns refresh for the
 * remembered node and then emits layerChanged. The thumbnail paints one of two cached pixmaps, and
 * an event filter on the chart header makes hovering or clicking the header act on the thumbnail
 * too.
 */
#include "shell/stats/StatsSideBar.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "division/WorkingSet.h"
#include "printing/TablePrint.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

namespace {
const QString kAverageHeader = QStringLiteral("平均分统计:");
const QString kShowAll = QStringLiteral("所有统计数据...");
const QString kLayerHeader = QStringLiteral("分数层统计:");
const QString kChartHeader = QStringLiteral("统计图:（点击查看）");
const QString kGenderHeader = QStringLiteral("性别统计:");
const QString kMale = QStringLiteral("男");
const QString kFemale = QStringLiteral("女");
constexpr int kRowHeight = 25;
constexpr int kColumnWidth = 45;
constexpr int kFirstColumnWidth = 50;
constexpr int kTitleMargin = 8;  // a header section's room beside its text

// A column title in lines that fit its column, the layer or average suffix on a line of its own:
// 语文前10％ becomes 语文 over 前10％ rather than being cut on both sides.
QString wrappedTitle(const QString& title, int width, const QFontMetrics& fm) {
    // A title that already fits on one line is returned unchanged, so short titles never gain a
    // suffix line.
    if (fm.horizontalAdvance(title) <= width) return title;
    QString name = title, suffix;
    // The suffixes are tried in this order and the first match wins. A title that is nothing but a
    // suffix keeps it as its name, because the size test requires something before the suffix.
    for (const QString& s : {QStringLiteral("前10％"), QStringLiteral("前20％"), QStringLiteral("末10％"),
                             QStringLiteral("均")}) {
        if (title.endsWith(s) && title.size() > s.size()) {
            name = title.chopped(s.size());
            suffix = s;
            break;
        }
    }
    // The name is measured with the header font's own advance, so the wrap matches what the header
    // paints. The lambda ignores its second argument.
    QStringList lines = printing::wrapText(
        name, width, [&fm](const QString& t, bool) { return double(fm.horizontalAdvance(t)); });
    // The suffix always becomes the last line, even when that line alone is wider than the column.
    if (!suffix.isEmpty()) lines << suffix;
    return lines.join(QLatin1Char('\n'));
}
}  // namespace

ChartThumbnail::ChartThumbnail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imgChart"));
    setMinimumHeight(90);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("点击查看统计图"));
}

// Paints a rounded frame with four groups of three bars at fixed relative heights, plus a base
// line. The highlighted picture has a blue frame, a light fill, lighter bars and a bold caption.
// The picture is never smaller than 20×20.
QPixmap ChartThumbnail::preview(const QSize& size, bool highlighted) {
    QPixmap pm(size.expandedTo(QSize(20, 20)));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the one-pixel frame pen inside the pixmap on every side.
    const QRect r = pm.rect().adjusted(2, 2, -3, -3);
    p.setPen(highlighted ? QColor(0x3b, 0x7d, 0xc4) : QColor(0xc3, 0xcf, 0xdc));
    p.setBrush(highlighted ? QColor(0xe6, 0xf0, 0xfc) : QColor(Qt::white));
    p.drawRoundedRect(r, 4, 4);
    const QColor colors[3] = {QColor(0x41, 0x7f, 0xc8), QColor(0xe5, 0x9b, 0x3a), QColor(0x5a, 0xb0, 0x6e)};
    const int heights[4][3] = {{50, 38, 44}, {42, 52, 36}, {56, 40, 48}, {38, 46, 52}};
    const int base = r.bottom() - 10;
    // Worked example for a 200×90 widget: r is 195×85, so each group is (195−20)/4 = 43 wide. Each
    // bar is 43/4−2 = 8 wide, on a 10-pixel step, over a base at 86−10 = 76.
    const int groupWidth = (r.width() - 20) / 4;
    for (int g = 0; g < 4; ++g) {
        for (int b = 0; b < 3; ++b) {
            const int x = r.left() + 10 + g * groupWidth + b * (groupWidth / 4);
            // The heights are on a 56-point scale stretched to r.height()−24. At r.height() 85
            // that is 61, so a height of 50 becomes 50·61/56 = 54 pixels.
            const int h = heights[g][b] * (r.height() - 24) / 56;
            p.fillRect(QRect(x, base - h, groupWidth / 4 - 2, h),
                       highlighted ? colors[b].lighter(115) : colors[b]);
        }
    }
    p.setPen(QColor(0x90, 0x98, 0xa8));
    p.drawLine(r.left() + 8, base, r.right() - 8, base);
    if (highlighted) {
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1d, 0x4f, 0x86));
        p.drawText(r.adjusted(0, 4, -8, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("查看详情 »"));
    }
    return pm;
}

// Both pictures are rebuilt at the new size on every resize, so a hover change only blits a stored
// pixmap. The event argument is never read.
void ChartThumbnail::resizeEvent(QResizeEvent*) {
    normal_ = preview(size(), false);
    lit_ = preview(size(), true);
}

void ChartThumbnail::paintEvent(QPaintEvent*) {
    // A paint that arrives before any resize, or after a size change, rebuilds the pictures first.
    // Passing nullptr works because resizeEvent ignores its argument.
    if (normal_.size() != size()) resizeEvent(nullptr);
    QPainter p(this);
    p.drawPixmap(0, 0, hover_ ? lit_ : normal_);
}

void ChartThumbnail::setHighlighted(bool on) {
    // An unchanged state returns early, so repeated Enter events cause no repaint.
    if (hover_ == on) return;
    hover_ = on;
    update();
}

void ChartThumbnail::enterEvent(QEnterEvent*) { setHighlighted(true); }
void ChartThumbnail::leaveEvent(QEvent*) { setHighlighted(false); }
// Any mouse button's release counts as a click.
void ChartThumbnail::mouseReleaseEvent(QMouseEvent*) { emit clicked(); }

// The series and the chart are built once, with no margins, no animation and the legend on the
// right. setCounts(0, 0) creates the two slices straight away, so the legend has its markers
// before the first refresh.
GenderPieWidget::GenderPieWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartSex"));
    setMinimumHeight(190);
    series_ = new QPieSeries;
    // The pie takes 0.45 of the chart area, which leaves room for labels drawn outside it.
    series_->setPieSize(0.45);
    auto* chart = new QChart;
    chart->addSeries(series_);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setAnimationOptions(QChart::NoAnimation);
    view_ = new QChartView(chart, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view_);
    setCounts(0, 0);
}

void GenderPieWidget::setCounts(int male, int female) {
    male_ = male;
    female_ = female;
    // The slices are cleared and appended again on each call, so there are always exactly two, 男
    // first.
    series_->clear();
    // Two slices in the chart's own colours; each carries its value on a label with an arm pointing
    // at it, and the legend shows the values too.
    for (const auto& [name, value] : {std::pair{kMale, male}, std::pair{kFemale, female}}) {
        QPieSlice* s = series_->append(name, value);
        s->setLabel(QString::number(value));
        // A zero slice gets no label, so no arm points at an empty slice.
        s->setLabelVisible(value > 0);
        s->setLabelPosition(QPieSlice::LabelOutside);
        s->setLabelArmLengthFactor(0.12);
    }
    // The legend markers follow slice order, so marker 0 is 男. It is relabelled, for example, "男
    // 12". The bound of 2 guards against a chart that has fewer markers.
    const QList<QLegendMarker*> markers = view_->chart()->legend()->markers(series_);
    for (int i = 0; i < markers.size() && i < 2; ++i)
        markers[i]->setLabel((i == 0 ? kMale : kFemale) + QStringLiteral(" ") +
                             QString::number(i == 0 ? male : female));
}

StatsSideBar::StatsSideBar(TaskStore& store, WorkingSet& ws, QWidget* parent)
    : QScrollArea(parent), store_(store), ws_(ws) {
    setObjectName(QStringLiteral("ScrollBoxRight"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);
    // Adds a row with a bold label on the left, a stretch, and an optional widget on the right. It
    // returns the label, and returns the row widget through `row` when asked.
    auto header = [&](const QString& text, QWidget* extra, QWidget** row = nullptr) {
        auto* w = new QWidget(content);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel(text, w);
        l->setStyleSheet(QStringLiteral("font-weight: bold; color: #1d4f86;"));
        h->addWidget(l);
        h->addStretch(1);
        if (extra) h->addWidget(extra);
        v->addWidget(w);
        if (row) *row = w;
        return l;
    };
    // Makes a read-only grid with no selection and no row header. Its rows and header are fixed at
    // 25 pixels, and layoutGrids later raises the header when titles wrap.
    auto grid = [&](const QString& name) {
        auto* g = new QTableWidget(content);
        g->setObjectName(name);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(kRowHeight);
        g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        g->horizontalHeader()->setFixedHeight(kRowHeight);
        g->setSelectionMode(QAbstractItemView::NoSelection);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        v->addWidget(g);
        return g;
    };
    btnShowTj_ = new QPushButton(kShowAll, content);
    btnShowTj_->setObjectName(QStringLiteral("btnShowTj"));
    btnShowTj_->setEnabled(false);  // until a summary window listens
    connect(btnShowTj_, &QPushButton::clicked, this, &StatsSideBar::summaryRequested);
    header(kAverageHeader, btnShowTj_);
    dbTj_ = grid(QStringLiteral("dbTj"));
    cbbTj_ = new QComboBox(content);
    cbbTj_->setObjectName(QStringLiteral("cbbTj"));
    // refresh casts the combo index straight to Layer, so item i of layerChoices stands for Layer
    // value i.
    cbbTj_->addItems(layerChoices());
    header(kLayerHeader, cbbTj_);
    dbTj2_ = grid(QStringLiteral("dbTj2"));
    // The header row and its label are both kept so that the event filter can watch each of them.
    // Hovering either one lights the thumbnail, and clicking either one asks for the chart.
    chartHeaderLabel_ = header(kChartHeader, nullptr, &chartHeader_);
    chartHeaderLabel_->setCursor(Qt::PointingHandCursor);
    chartHeader_->setCursor(Qt::PointingHandCursor);
    chart_ = new ChartThumbnail(content);
    v->addWidget(chart_);
    connect(chart_, &ChartThumbnail::clicked, this, &StatsSideBar::chartRequested);
    chartHeader_->installEventFilter(this);
    chartHeaderLabel_->installEventFilter(this);
    pieHeader_ = header(kGenderHeader, nullptr);
    pie_ = new GenderPieWidget(content);
    v->addWidget(pie_);
    v->addStretch(1);
    setWidget(content);
    // The layer is read from the combo box inside refresh. layerChanged is emitted only after both
    // grids show the new layer.
    connect(cbbTj_, &QComboBox::currentIndexChanged, this, [this] {
        refresh(kind_, id_);
        emit layerChanged();
    });
    // With empty grids this gives the minimum width: a client area of 45·5+15 = 240 pixels.
    layoutGrids();
}

// Enter on the header lights the thumbnail. Leave keeps it lit only if the mouse is now over the
// thumbnail itself. A release emits chartRequested and consumes the event. All other events and
// objects go to the base class.
bool StatsSideBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chartHeader_ || watched == chartHeaderLabel_) {
        switch (event->type()) {
            case QEvent::Enter:
                chart_->setHighlighted(true);
                break;
            case QEvent::Leave:
                chart_->setHighlighted(chart_->underMouse());
                break;
            case QEvent::MouseButtonRelease:
                emit chartRequested();
                return true;
            default:
                break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

int StatsSideBar::layerIndex() const { return cbbTj_->currentIndex(); }

void StatsSideBar::setLayerIndex(int index) { cbbTj_->setCurrentIndex(index); }

// Empties both grids, including their header items, and zeroes the pie. The visibility of the pie
// and its header is left as the last refresh set it.
void StatsSideBar::clear() {
    for (QTableWidget* g : {dbTj_, dbTj2_}) {
        g->clear();
        g->setRowCount(0);
        g->setColumnCount(0);
    }
    pie_->setCounts(0, 0);
    layoutGrids();
}

// Only the table's visible columns are shown: grid column i holds table column cols[i].
// grid->clear() drops the previous items and header items before new ones are set.
void StatsSideBar::fill(QTableWidget* grid, const StatTable& table) {
    grid->clear();
    QList<int> cols;
    for (int c = 0; c < table.columnCount(); ++c)
        if (!table.isHidden(c)) cols << c;
    grid->setColumnCount(static_cast<int>(cols.size()));
    grid->setRowCount(table.rowCount());
    const QFontMetrics fm(grid->horizontalHeader()->font());
    for (int i = 0; i < cols.size(); ++i) {
        // Titles wrap to the column width minus the margin: 50−8 = 42 pixels for the first column
        // and 45−8 = 37 for the others. The tooltip always shows the full title.
        const int width = (i == 0 ? kFirstColumnWidth : kColumnWidth) - kTitleMargin;
        auto* title = new QTableWidgetItem(wrappedTitle(table.titles[cols[i]], width, fm));
        title->setTextAlignment(Qt::AlignCenter);
        title->setToolTip(table.titles[cols[i]]);
        grid->setHorizontalHeaderItem(i, title);
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int i = 0; i < cols.size(); ++i) {
            auto* item = new QTableWidgetItem(table.text(r, cols[i]));
            item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(r, i, item);
        }
    }
}

void StatsSideBar::layoutGrids() {
    // Both grids as high as the average grid needs (25 per row plus 50); columns 45 wide, the
    // first 50; the client width 45 per column of the average grid (at least five) plus 15.
    // Titles of two or more lines make the header taller, and the grids taller by as much.
    int header = kRowHeight;
    // The header height is the largest needed over both grids, so their rows stay level with each
    // other.
    for (QTableWidget* g : {dbTj_, dbTj2_}) {
        const QFontMetrics fm(g->horizontalHeader()->font());
        for (int c = 0; c < g->columnCount(); ++c)
            if (const QTableWidgetItem* t = g->horizontalHeaderItem(c))
                header = std::max(
                    header, static_cast<int>(t->text().count(QLatin1Char('\n')) + 1) * fm.lineSpacing() +
                                kTitleMargin);
    }
    // Worked example: a title of two lines with a line spacing of 17 gives a header of 2·17+8 =
    // 42. Six average rows then give grids 25·6+50+17 = 217 high.
    const int h = kRowHeight * dbTj_->rowCount() + 50 + (header - kRowHeight);
    for (QTableWidget* g : {dbTj_, dbTj2_}) {
        g->horizontalHeader()->setFixedHeight(header);
        g->setFixedHeight(h);
        for (int c = 0; c < g->columnCount(); ++c)
            g->setColumnWidth(c, c == 0 ? kFirstColumnWidth : kColumnWidth);
    }
    const int client = kColumnWidth * std::max(5, dbTj_->columnCount()) + 15;
    // The width is fixed at the client width plus the always-shown vertical scroll bar and both
    // frame edges. With 8 average columns the client width is 45·8+15 = 375.
    setFixedWidth(client + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
}

// The table stays in the averages grid until the next refresh or clear overwrites it.
void StatsSideBar::stage(const StatTable& table) {
    fill(dbTj_, table);
    layoutGrids();
}

void StatsSideBar::refresh(int kind, int id) {
    // The node is stored before the checks, so a later layer change refreshes the same node even
    // if the store was closed at this call.
    kind_ = kind;
    id_ = id;
    if (!store_.isOpen() || !store_.hasStudentTable()) {
        clear();
        return;
    }
    // Any std::exception raised while computing or filling leaves both grids and the pie emptied
    // rather than half filled.
    try {
        const SidePanelStats s =
            reshowTjBd(store_.db(), ws_, TreeNode{kind, id}, static_cast<Layer>(cbbTj_->currentIndex()));
        fill(dbTj_, s.averages);
        fill(dbTj2_, s.layers);
        // Only this path sets the pie's visibility; clear leaves it unchanged.
        pieHeader_->setVisible(s.gender.shown);
        pie_->setVisible(s.gender.shown);
        pie_->setCounts(s.gender.male, s.gender.female);
    } catch (const std::exception&) {
        clear();
    }
    // This runs after both the success path and the exception path, so the sizes always match the
    // grids' current content.
    layoutGrids();
}

}  // namespace qhfb
