#include "printing/TablePrint.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace qhfb::printing {

namespace {
constexpr double kScreenDpi = 96.0;
constexpr int kRowPixels = 25;       // the grids' row height on screen
constexpr int kCellFontPixels = 12;  // the grids' text
constexpr double kCellPadding = 3;
constexpr double kHeaderGapMm = 2;
constexpr double kLineFactor = 1.3;  // line height of a font, by its pixel size
const QColor kTitleBack(0xe8, 0xee, 0xf5);
const QColor kLine(0x80, 0x80, 0x80);

QFont headerFont(const QString& family, double pixels) {
    QFont f;
    // 黑体 where it exists, otherwise a sans family that has the Chinese glyphs.
    f.setFamilies({family, QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return f;
}

QStringList headerLines(const QString& text) { return text.isEmpty() ? QStringList() : text.split('\n'); }
}  // namespace

int PrintTable::naturalWidth() const {
    int w = 0;
    for (const PrintColumn& c : columns) w += c.width;
    return w;
}

QPageLayout PageSetup::pageLayout() const {
    return QPageLayout(pageSize, orientation, QMarginsF(marginMm, marginMm, marginMm, marginMm),
                       QPageLayout::Millimeter);
}

QString footerText(const QString& pattern, int page, int pages) {
    return QString(pattern)
        .replace(QStringLiteral("&[Pages]"), QString::number(pages))
        .replace(QStringLiteral("&[Page]"), QString::number(page));
}

QFont cellFont(double pixels) {
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return f;
}

Pagination paginate(const PrintTable& table, const PageSetup& setup, const QSizeF& pageSize, double dpi) {
    Pagination p;
    const double toDevice = dpi / kScreenDpi;
    const double natural = table.naturalWidth() * toDevice;
    // Fit to the page width: columns fill the width; text and rows shrink with a wide grid but never
    // grow beyond their screen size with a narrow one.
    p.gridScale = toDevice;
    p.textScale = toDevice;
    if (setup.fitToPageWidth && natural > 0) {
        p.gridScale = toDevice * pageSize.width() / natural;
        p.textScale = std::min(p.gridScale, toDevice);
    }
    for (const PrintColumn& c : table.columns) p.columnWidths.push_back(c.width * p.gridScale);

    const QStringList centre = headerLines(setup.headerCentre);
    const QStringList left = headerLines(setup.headerLeft);
    const qsizetype lines = std::max(centre.size(), left.size());
    // Heights from the pixel sizes alone, not from font metrics, so that every device and
    // resolution breaks the pages at the same rows.
    if (lines > 0)
        p.headerHeight = lines * setup.headerPixels * kLineFactor * toDevice + kHeaderGapMm / 25.4 * dpi;
    if (!setup.footerCentre.isEmpty())
        p.footerHeight = setup.footerPixels * kLineFactor * toDevice + kHeaderGapMm / 25.4 * dpi;
    p.rowHeight = kRowPixels * p.textScale;
    p.titleHeight = p.rowHeight;
    const double room = pageSize.height() - p.headerHeight - p.footerHeight - p.titleHeight;
    const int perPage = std::max(1, static_cast<int>(std::floor(room / p.rowHeight + 1e-9)));
    const int n = table.rowCount();
    for (int first = 0; first < n; first += perPage) p.pages.push_back({first, std::min(perPage, n - first)});
    if (p.pages.empty()) p.pages.push_back({0, 0});
    return p;
}

namespace {
void drawRow(QPainter& painter, const Pagination& p, const QStringList& cells, double y, double height,
             const QColor& back, const QColor& text) {
    double x = 0;
    for (size_t c = 0; c < p.columnWidths.size(); ++c) {
        const QRectF cell(x, y, p.columnWidths[c], height);
        if (back.isValid()) painter.fillRect(cell, back);
        painter.setPen(QPen(kLine, 0));
        painter.drawRect(cell);
        const QRectF inner = cell.adjusted(kCellPadding * p.textScale, 0, -kCellPadding * p.textScale, 0);
        const QString value =
            c < static_cast<size_t>(cells.size()) ? cells[static_cast<qsizetype>(c)] : QString();
        painter.setPen(text.isValid() ? text : QColor(Qt::black));
        painter.drawText(
            inner, Qt::AlignCenter,
            painter.fontMetrics().elidedText(value, Qt::ElideRight, static_cast<int>(inner.width())));
        x += p.columnWidths[c];
    }
}
}  // namespace

int render(QPagedPaintDevice& device, const PrintTable& table, const PageSetup& setup) {
    const double dpi = device.logicalDpiX();
    const QSizeF page(device.width(), device.height());
    const Pagination p = paginate(table, setup, page, dpi);
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const double toDevice = dpi / kScreenDpi;
    const QFont header = headerFont(setup.headerFamily, setup.headerPixels * toDevice);
    const QFont footer = headerFont(setup.footerFamily, setup.footerPixels * toDevice);
    const QFont cells = cellFont(kCellFontPixels * p.textScale);
    QFont titles = cells;
    titles.setBold(true);
    const int pages = p.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0) device.newPage();
        painter.setFont(header);
        painter.setPen(Qt::black);
        const double lineHeight = setup.headerPixels * kLineFactor * toDevice;
        const QStringList left = headerLines(setup.headerLeft);
        for (qsizetype l = 0; l < left.size(); ++l)
            painter.drawText(QRectF(0, l * lineHeight, page.width(), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, left[l]);
        const QStringList centre = headerLines(setup.headerCentre);
        for (qsizetype l = 0; l < centre.size(); ++l)
            painter.drawText(QRectF(0, l * lineHeight, page.width(), lineHeight), Qt::AlignCenter, centre[l]);

        double y = p.headerHeight;
        painter.setFont(titles);
        QStringList titleTexts;
        for (const PrintColumn& c : table.columns) titleTexts << c.title;
        drawRow(painter, p, titleTexts, y, p.titleHeight, kTitleBack, QColor());
        y += p.titleHeight;
        painter.setFont(cells);
        const PageSlice& slice = p.pages[static_cast<size_t>(i)];
        for (int r = slice.firstRow; r < slice.firstRow + slice.rowCount; ++r) {
            QColor back, text;
            if (setup.printColours) {
                if (r < static_cast<int>(table.background.size()))
                    back = table.background[static_cast<size_t>(r)];
                if (r < static_cast<int>(table.foreground.size()))
                    text = table.foreground[static_cast<size_t>(r)];
            }
            drawRow(painter, p, table.rows[static_cast<size_t>(r)], y, p.rowHeight, back, text);
            y += p.rowHeight;
        }
        if (!setup.footerCentre.isEmpty()) {
            painter.setFont(footer);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, page.height() - p.footerHeight, page.width(), p.footerHeight),
                             Qt::AlignHCenter | Qt::AlignBottom,
                             footerText(setup.footerCentre, i + 1, pages));
        }
    }
    painter.end();
    return pages;
}

bool writePdf(const PrintTable& table, const PageSetup& setup, const QString& path, QString* error) {
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("青禾分班"));
    writer.setPageLayout(setup.pageLayout());
    writer.setResolution(600);
    if (render(writer, table, setup) == 0 || !QFile::exists(path)) {
        if (error) *error = QStringLiteral("无法写入文件：") + path;
        return false;
    }
    return true;
}

}  // namespace qhfb::printing
