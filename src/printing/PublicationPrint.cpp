/*
 * Lays out and paints the publication, which lists rows of student names under class headings,
 * grade by grade, on a paged device, and can write it as an A4 PDF. layOut runs first, using
 * Metrics taken from the device, and fixes every page, every item with its y position, and the
 * number of name columns for each grade. renderPublication then paints each page's title, info
 * lines, items and footer. Each grade starts a new page, and a class that runs onto another page
 * continues under a heading marked with kContinued.
 */
#include "printing/PublicationPrint.h"

#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "printing/TablePrint.h"
#include "stats/StatTable.h"

namespace qhfb::printing {

namespace {
// Sizes in points.
constexpr double kTitlePt = 20, kInfoPt = 9, kHeadingPt = 12, kNamePt = 11, kFooterPt = 8;
// Each line is its font size times 1.6, so a 12 pt heading takes 19.2 pt.
constexpr double kLine = 1.6;      // line height by font size
constexpr double kMarginMm = 15;   // on every side
constexpr int kMostColumns = 8;    // names side by side at most
constexpr double kNameGapEm = 1.5; // between two names of a row
const QString kContinued = QStringLiteral("（续）");
const QString kFingerprintLabel = QStringLiteral("数据指纹：");

// One thing painted on a page at height y from the top of the printable area.
struct Item {
    QString heading;    // a class heading when not empty, else a row of names
    QStringList names;
    double y = 0;
};
struct Page {
    size_t grade = 0;
    std::vector<Item> items;
};

struct Metrics {
    // renderPublication sets this from the device's logical vertical DPI; at 600 dpi it is 600/72
    // ≈ 8.33. width and height are the device size in pixels.
    double px = 1;  // device pixels per point
    double width = 0, height = 0;
    double pt(double points) const { return points * px; }
    double headerHeight(int infoLines) const {
        // The title line, one line per info line, then one info size of space for the rule drawn
        // under them.
        return pt(kTitlePt * kLine) + infoLines * pt(kInfoPt * kLine) + pt(kInfoPt);
    }
    double footerHeight() const { return pt(kFooterPt * kLine); }
    double headingHeight() const { return pt(kHeadingPt * kLine) + pt(3); }
    double rowHeight() const { return pt(kNamePt * kLine); }
};

// How many names fit side by side: from the widest name (a CJK character is one em), 1..8.
int columnsFor(const PublicationGrade& g, const Metrics& m) {
    // widest starts at 2, so a grade with only short names, or with none, still gets cells sized
    // for width 2.
    int widest = 2;
    for (const PublicationClass& c : g.classes)
        for (const QString& name : c.students) widest = std::max(widest, displayWidth(name));
    // Example: widest 6 with 11 pt names gives 11 × (3 + 1.5) = 49.5 pt per cell. A 510 pt width
    // would fit floor(10.3) = 10 names, which is clamped to 8.
    const double cell = m.pt(kNamePt) * (widest / 2.0 + kNameGapEm);
    return std::clamp(static_cast<int>(std::floor(m.width / cell)), 1, kMostColumns);
}

std::vector<Page> layOut(const Publication& pub, const Metrics& m, std::vector<int>& columns) {
    std::vector<Page> pages;
    const double bottom = m.height - m.footerHeight();
    for (size_t gi = 0; gi < pub.grades.size(); ++gi) {
        const PublicationGrade& g = pub.grades[gi];
        // The header height depends on how many info lines the grade has, so top can differ from
        // grade to grade.
        const double top = m.headerHeight(static_cast<int>(publicationInfoLines(pub, g).size()));
        const int cols = columnsFor(g, m);
        columns.push_back(cols);
        pages.push_back({gi, {}});
        double y = top;
        auto room = [&](double h) {
            // A new page starts only when h does not fit and the page already has something on it.
            // On a page where y is still top, the item is placed anyway.
            if (y + h <= bottom || y == top) return;
            pages.push_back({gi, {}});
            y = top;
        };
        for (const PublicationClass& c : g.classes) {
            const QString heading = publicationClassHeading(c);
            // A heading never ends a page without its first row.
            room(m.headingHeight() + m.rowHeight());
            pages.back().items.push_back({heading, {}, y});
            y += m.headingHeight();
            for (qsizetype first = 0; first < c.students.size(); first += cols) {
                // When the next row does not fit, a new page begins with the heading plus
                // kContinued, followed by that row.
                if (y + m.rowHeight() > bottom) {
                    room(m.headingHeight() + m.rowHeight());
                    pages.back().items.push_back({heading + kContinued, {}, y});
                    y += m.headingHeight();
                }
                // The last row of a class can hold fewer than cols names.
                pages.back().items.push_back({QString(), c.students.mid(first, cols), y});
                y += m.rowHeight();
            }
        }
    }
    return pages;
}

QFont font(double pixels, bool bold = false) {
    QFont f = cellFont(pixels);
    f.setBold(bold);
    return f;
}
}  // namespace

int renderPublication(QPagedPaintDevice& device, const Publication& pub) {
    Metrics m;
    m.px = device.logicalDpiY() / 72.0;
    m.width = device.width();
    m.height = device.height();
    std::vector<int> columns;
    const std::vector<Page> pages = layOut(pub, m, columns);
    // No pages means no grades; nothing is painted and 0 is returned.
    if (pages.empty()) return 0;
    QPainter p;
    if (!p.begin(&device)) return 0;
    // The fingerprint lines use this monospace font at the info size, at least 1 pixel high.
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(std::max(1, static_cast<int>(std::lround(m.pt(kInfoPt)))));
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        // The device already holds its first page, so newPage is called only before the second
        // page and later ones.
        if (i > 0) device.newPage();
        const Page& page = pages[static_cast<size_t>(i)];
        const PublicationGrade& g = pub.grades[page.grade];
        p.setPen(Qt::black);
        p.setFont(font(m.pt(kTitlePt), true));
        double y = 0;
        p.drawText(QRectF(0, y, m.width, m.pt(kTitlePt * kLine)), Qt::AlignCenter, publicationTitle(g));
        y += m.pt(kTitlePt * kLine);
        for (const QString& line : publicationInfoLines(pub, g)) {
            p.setFont(line.startsWith(kFingerprintLabel) ? mono : font(m.pt(kInfoPt)));
            p.drawText(QRectF(0, y, m.width, m.pt(kInfoPt * kLine)), Qt::AlignCenter, line);
            y += m.pt(kInfoPt * kLine);
        }
        p.setPen(QPen(Qt::gray, 0));
        p.drawLine(QPointF(0, y + m.pt(kInfoPt) / 2), QPointF(m.width, y + m.pt(kInfoPt) / 2));

        const int cols = columns[page.grade];
        // Cells split the full width evenly by the grade's column count, not by the cell width
        // measured in columnsFor.
        const double cell = m.width / cols;
        for (const Item& item : page.items) {
            if (!item.heading.isEmpty()) {
                p.setPen(Qt::black);
                p.setFont(font(m.pt(kHeadingPt), true));
                p.drawText(QRectF(0, item.y, m.width, m.pt(kHeadingPt * kLine)),
                           Qt::AlignLeft | Qt::AlignVCenter, item.heading);
                p.setPen(QPen(Qt::gray, 0));
                const double under = item.y + m.pt(kHeadingPt * kLine);
                p.drawLine(QPointF(0, under), QPointF(m.width, under));
                continue;
            }
            p.setPen(Qt::black);
            p.setFont(font(m.pt(kNamePt)));
            for (qsizetype k = 0; k < item.names.size(); ++k)
                p.drawText(QRectF(k * cell, item.y, cell, m.rowHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                           item.names[k]);
        }
        p.setPen(Qt::black);
        p.setFont(font(m.pt(kFooterPt)));
        p.drawText(QRectF(0, m.height - m.footerHeight(), m.width, m.footerHeight()),
                   Qt::AlignHCenter | Qt::AlignBottom, footerText(kPageFooter, i + 1, count));
    }
    p.end();
    return count;
}

bool writePublicationPdf(const Publication& pub, const QString& path, QString* error) {
    bool painted = false;
    {
        // The writer lives in its own scope, so it is destroyed before the file is checked.
        QPdfWriter writer(path);
        writer.setCreator(QStringLiteral("青禾分班"));
        writer.setTitle(kPublicationTitle);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        writer.setResolution(600);
        painted = renderPublication(writer, pub) > 0;
    }
    // If no page was painted or no file exists, the error names the path. A null error pointer is
    // allowed.
    if (!painted || !QFile::exists(path)) {
        if (error) *error = QStringLiteral("无法写入文件：") + path;
        return false;
    }
    return true;
}

}  // namespace qhfb::printing
