#include "shell/stats/StatsSideBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "division/WorkingSet.h"
#include "taskstore/TaskStore.h"

namespace qhfb {

ChartThumbnail::ChartThumbnail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imgChart"));
    setMinimumHeight(90);
    setCursor(Qt::PointingHandCursor);
}

void ChartThumbnail::paintEvent(QPaintEvent*) {
    // A preview of a bar chart; highlighted while the mouse is over it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect().adjusted(2, 2, -3, -3);
    p.setPen(hover_ ? QColor(0x3b, 0x7d, 0xc4) : QColor(0xc3, 0xcf, 0xdc));
    p.setBrush(hover_ ? QColor(0xf0, 0xf6, 0xfd) : Qt::white);
    p.drawRoundedRect(r, 4, 4);
    const QColor colors[3] = {QColor(0x41, 0x7f, 0xc8), QColor(0xe5, 0x9b, 0x3a), QColor(0x5a, 0xb0, 0x6e)};
    const int heights[4][3] = {{50, 38, 44}, {42, 52, 36}, {56, 40, 48}, {38, 46, 52}};
    const int base = r.bottom() - 10;
    const int groupWidth = (r.width() - 20) / 4;
    for (int g = 0; g < 4; ++g) {
        for (int b = 0; b < 3; ++b) {
            const int x = r.left() + 10 + g * groupWidth + b * (groupWidth / 4);
            const int h = heights[g][b] * (r.height() - 24) / 56;
            p.fillRect(QRect(x, base - h, groupWidth / 4 - 2, h), colors[b]);
        }
    }
    p.setPen(QColor(0x90, 0x98, 0xa8));
    p.drawLine(r.left() + 8, base, r.right() - 8, base);
}

void ChartThumbnail::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void ChartThumbnail::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void ChartThumbnail::mouseReleaseEvent(QMouseEvent*) { emit clicked(); }

GenderPieWidget::GenderPieWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartSex"));
    setMinimumHeight(150);
}

void GenderPieWidget::setCounts(int male, int female) {
    male_ = male;
    female_ = female;
    update();
}

void GenderPieWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int total = male_ + female_;
    const int d = std::min(height() - 20, width() / 2);
    const QRect pie(10, 10, d, d);
    const QColor colors[2] = {QColor(0x41, 0x7f, 0xc8), QColor(0xe5, 0x6b, 0x7a)};
    if (total == 0) {
        p.setPen(QColor(0xaa, 0xaa, 0xaa));
        p.drawEllipse(pie);
    } else {
        const int maleSpan = static_cast<int>(5760.0 * male_ / total);
        p.setPen(Qt::white);
        p.setBrush(colors[0]);
        p.drawPie(pie, 90 * 16, maleSpan);
        p.setBrush(colors[1]);
        p.drawPie(pie, 90 * 16 + maleSpan, 5760 - maleSpan);
    }
    const QString names[2] = {QStringLiteral("男"), QStringLiteral("女")};
    const int values[2] = {male_, female_};
    for (int i = 0; i < 2; ++i) {
        const int y = 20 + i * 24;
        p.setPen(Qt::NoPen);
        p.setBrush(colors[i]);
        p.drawRect(pie.right() + 14, y, 12, 12);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(pie.right() + 32, y + 11, names[i] + QStringLiteral("  ") + QString::number(values[i]));
    }
}

StatsSideBar::StatsSideBar(TaskStore& store, WorkingSet& ws, QWidget* parent)
    : QScrollArea(parent), store_(store), ws_(ws) {
    setObjectName(QStringLiteral("ScrollBoxRight"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);
    auto header = [&](const QString& text, QWidget* extra) {
        auto* h = new QHBoxLayout;
        auto* l = new QLabel(text, content);
        l->setStyleSheet(QStringLiteral("font-weight: bold; color: #1d4f86;"));
        h->addWidget(l);
        h->addStretch(1);
        if (extra) h->addWidget(extra);
        v->addLayout(h);
        return l;
    };
    auto grid = [&](const QString& name) {
        auto* g = new QTableWidget(content);
        g->setObjectName(name);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(22);
        g->horizontalHeader()->setFixedHeight(24);
        g->setSelectionMode(QAbstractItemView::NoSelection);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        v->addWidget(g);
        return g;
    };
    auto* btnShowTj = new QPushButton(QStringLiteral("所有统计数据..."), content);
    btnShowTj->setObjectName(QStringLiteral("btnShowTj"));
    btnShowTj->setEnabled(false);  // the division summary window comes with its own feature
    header(QStringLiteral("平均分统计:"), btnShowTj);
    dbTj_ = grid(QStringLiteral("dbTj"));
    cbbTj_ = new QComboBox(content);
    cbbTj_->setObjectName(QStringLiteral("cbbTj"));
    cbbTj_->addItems(layerChoices());
    header(QStringLiteral("分数层统计:"), cbbTj_);
    dbTj2_ = grid(QStringLiteral("dbTj2"));
    header(QStringLiteral("统计图:（点击查看）"), nullptr);
    auto* chart = new ChartThumbnail(content);
    v->addWidget(chart);
    connect(chart, &ChartThumbnail::clicked, this, &StatsSideBar::chartRequested);
    pieHeader_ = header(QStringLiteral("性别统计:"), nullptr);
    pie_ = new GenderPieWidget(content);
    v->addWidget(pie_);
    v->addStretch(1);
    setWidget(content);
    connect(cbbTj_, &QComboBox::currentIndexChanged, this, [this] {
        refresh(kind_, id_);
        emit layerChanged();
    });
    setMinimumWidth(247);
}

int StatsSideBar::layerIndex() const { return cbbTj_->currentIndex(); }

void StatsSideBar::clear() {
    dbTj_->clear();
    dbTj_->setRowCount(0);
    dbTj_->setColumnCount(0);
    dbTj2_->clear();
    dbTj2_->setRowCount(0);
    dbTj2_->setColumnCount(0);
    pie_->setCounts(0, 0);
}

void StatsSideBar::fill(QTableWidget* grid, const StatTable& table) {
    grid->clear();
    QList<int> cols;
    for (int c = 0; c < table.columnCount(); ++c)
        if (!table.isHidden(c)) cols << c;
    grid->setColumnCount(static_cast<int>(cols.size()));
    grid->setRowCount(table.rowCount());
    for (int i = 0; i < cols.size(); ++i)
        grid->setHorizontalHeaderItem(i, new QTableWidgetItem(table.titles[cols[i]]));
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int i = 0; i < cols.size(); ++i) {
            auto* item = new QTableWidgetItem(table.text(r, cols[i]));
            item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(r, i, item);
        }
    }
}

void StatsSideBar::layoutGrids() {
    // Rows 22 high; both grids as high as the average grid needs; columns 45 wide, the first 50.
    const int h = 22 * std::max(dbTj_->rowCount(), 1) + 50;
    for (QTableWidget* g : {dbTj_, dbTj2_}) {
        g->setFixedHeight(h);
        for (int c = 0; c < g->columnCount(); ++c) g->setColumnWidth(c, c == 0 ? 50 : 45);
    }
    setMinimumWidth(
        std::max(247, 45 * std::max(5, dbTj_->columnCount()) + 15 + verticalScrollBar()->sizeHint().width()));
}

void StatsSideBar::refresh(int kind, int id) {
    kind_ = kind;
    id_ = id;
    if (!store_.isOpen() || !store_.hasStudentTable()) {
        clear();
        return;
    }
    try {
        const SidePanelStats s =
            reshowTjBd(store_.db(), ws_, TreeNode{kind, id}, static_cast<Layer>(cbbTj_->currentIndex()));
        fill(dbTj_, s.averages);
        fill(dbTj2_, s.layers);
        pieHeader_->setVisible(s.gender.shown);
        pie_->setVisible(s.gender.shown);
        pie_->setCounts(s.gender.male, s.gender.female);
    } catch (const std::exception&) {
        clear();
    }
    layoutGrids();
}

}  // namespace qhfb
