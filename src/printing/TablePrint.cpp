/*
 * Lays a table out on the pages of a paged device and paints it. paginate measures each column's
 * widest text in screen pixels and picks a grid scale that fits the page width, plus a text scale
 * that never exceeds the device's own. It then wraps every cell into lines through wrapText and
 * breakUnits, derives the row heights and splits the rows into page slices. render calls paginate
 * with fontMeasure and, for each slice, paints the header lines and notes, the repeated title row,
 * the slice's rows through drawRow, and the footer. writePdf sets a PDF writer's layout and
 * resolution before render, because paginate reads the device's size and dpi.
 */
#include "printing/TablePrint.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <memory>

namespace qhfb::printing {

namespace {
// Every size in the table and the setup is given in these screen pixels per inch. A device's dpi
// divided by it gives the screen-to-device factor, e.g. 600 / 96 = 6.25 for the PDF writer.
constexpr double kScreenDpi = 96.0;
constexpr int kRowPixels = 25;       // the grids' row height on screen
constexpr int kCellFontPixels = 12;  // the grids' text
constexpr double kCellPadding = 3;
constexpr double kWidthSlack = 4;  // screen pixels a column keeps beyond its widest text
constexpr double kHeaderGapMm = 2;
constexpr double kLineFactor = 1.3;  // line height of a font, by its pixel size
const QColor kTitleBack(0xe8, 0xee, 0xf5);
const QColor kLine(0x80, 0x80, 0x80);

// The requested family is tried first and the others only as fallbacks. The pixel size is rounded
// and kept at 1 or more, since setPixelSize takes a positive whole size.
QFont headerFont(const QString& family, double pixels) {
    QFont f;
    // 黑体 where it exists, otherwise a sans family that has the Chinese glyphs.
    f.setFamilies({family, QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return f;
}

// An empty text gives no lines rather than one empty line, so an empty header adds no height in
// paginate and nothing is drawn for it in render.
QStringList headerLines(const QString& text) { return text.isEmpty() ? QStringList() : text.split('\n'); }
}  // namespace

// Sum of the widths the columns ask for, in screen pixels, before any widening to content or
// fitting to the page.
int PrintTable::naturalWidth() const {
    int w = 0;
    for (const PrintColumn& c : columns) w += c.width;
    return w;
}

// The same margin on all four sides, in millimetres.
QPageLayout PageSetup::pageLayout() const {
    return QPageLayout(pageSize, orientation, QMarginsF(marginMm, marginMm, marginMm, marginMm),
                       QPageLayout::Millimeter);
}

// Works on a copy, so the pattern passed in is unchanged. Every occurrence of each marker is
// replaced.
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
    // Unhinted, so that a text takes the same share of a column at every resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Both metrics are built once and shared through a shared_ptr, so every copy of the returned
// function uses the same pair and keeps it alive. Widths come out at kCellFontPixels in screen
// pixels whatever the target device, which is the unit paginate measures in.
TextMeasure fontMeasure() {
    QFont plain = cellFont(kCellFontPixels);
    QFont bold = plain;
    bold.setBold(true);
    auto metrics =
        std::make_shared<std::pair<QFontMetricsF, QFontMetricsF>>(QFontMetricsF(plain), QFontMetricsF(bold));
    return [metrics](const QString& text, bool isBold) {
        return (isBold ? metrics->second : metrics->first).horizontalAdvance(text);
    };
}

namespace {
// Pieces that stay together on a line: a word of letters and digits with the spaces after it, or
// a single character of any other kind (a Chinese character may start a new line anywhere).
QStringList breakUnits(const QString& text) {
    // Characters gather in word. A space is appended to the word and ends it, so spaces stay at a
    // unit's tail. Code points below 0x2E80 that are not surrogates extend the word. Anything else
    // closes the word and becomes a unit alone. Example: "ab cd中" gives "ab ", then "cd", then
    // "中".
    QStringList units;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty()) units << word;
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch = text.mid(i, 1);
        // A surrogate pair is taken as one two-unit character and i skips its low half. A lone
        // high surrogate at the end stays a single unit.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) ch = text.mid(i++, 2);
        const QChar c = ch.at(0);
        if (c.isSpace()) {
            word += ch;
            flush();
        } else if (c.unicode() < 0x2E80 && !c.isSurrogate()) {
            // Latin letters, digits and signs: keep going; a word already ending in a space is done.
            if (!word.isEmpty() && word.back().isSpace()) flush();
            word += ch;
        } else {
            flush();
            units << ch;
        }
    }
    flush();
    return units;
}
}  // namespace

// Each paragraph between '\n' is wrapped separately, and a paragraph that fits is kept as it is,
// untrimmed. Otherwise units are added greedily while the trimmed line fits. When a unit does not
// fit, the line is emitted trimmed, and an empty trimmed line is dropped.
QStringList wrapText(const QString& text, double width, const TextMeasure& measure, bool bold) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (measure(paragraph, bold) <= width) {
            lines << paragraph;
            continue;
        }
        QString line;
        auto push = [&] {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
            line.clear();
        };
        for (const QString& unit : breakUnits(paragraph)) {
            // Trimming before measuring means the trailing space of a unit does not push it onto
            // the next line.
            if (measure((line + unit).trimmed(), bold) <= width) {
                line += unit;
                continue;
            }
            push();
            // A unit that does not fit beside the current line starts a fresh line if it fits on
            // its own.
            if (measure(unit.trimmed(), bold) <= width) {
                line = unit;
                continue;
            }
            // A word wider than the column: split between its characters.
            for (qsizetype i = 0; i < unit.size(); ++i) {
                QString ch = unit.mid(i, 1);
                if (unit.at(i).isHighSurrogate() && i + 1 < unit.size()) ch = unit.mid(i++, 2);
                // The first character always goes onto an empty line, even when it alone is wider
                // than the width, so the loop always moves on. After that, the line is emitted
                // before any character that would make it overflow.
                if (!line.isEmpty() && measure((line + ch).trimmed(), bold) > width) push();
                line += ch;
            }
        }
        push();
        // When nothing at all has been produced yet, e.g. a first paragraph of only spaces wider
        // than the width, one empty line is added, so the result never has zero lines.
        if (lines.isEmpty()) lines << QString();
    }
    return lines;
}

// Text and column widths are worked out in screen pixels, while the output geometry is in device
// pixels. Example with toDevice 6.25 and a page 5000 device pixels wide: a grid of 1000 natural
// pixels gets gridScale 5 and textScale 5. A grid of 400 gets gridScale 12.5, but textScale stays
// 6.25, so its columns stretch while its text keeps screen size.
Pagination paginate(const PrintTable& table, const PageSetup& setup, const QSizeF& pageSize, double dpi,
                    const TextMeasure& measure) {
    Pagination p;
    const double toDevice = dpi / kScreenDpi;
    const double pageWidth = pageSize.width() / toDevice;  // in screen pixels
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    auto cell = [&](int r, int c) {
        const QStringList& cells = table.rows[static_cast<size_t>(r)];
        return c < cells.size() ? cells[c] : QString();
    };

    // Every column as wide as its widest text, at most half the page, never narrower than given.
    std::vector<double> widths;
    const double cap = pageWidth / 2;
    for (int c = 0; c < columns; ++c) {
        double content = measure(table.columns[static_cast<size_t>(c)].title, true);
        for (int r = 0; r < rows; ++r) content = std::max(content, measure(cell(r, c), false));
        // Padding on both sides plus the slack. The width a column asks for is a floor, applied
        // after the cap, so a column can stay wider than half the page. Example: text 60 gives 60
        // + 6 + 4 = 70, but a requested width of 80 gives 80.
        content += 2 * kCellPadding + kWidthSlack;
        widths.push_back(
            std::max<double>(table.columns[static_cast<size_t>(c)].width, std::min(content, cap)));
    }
    double natural = 0;
    for (double w : widths) natural += w;
    // Fit to the page width: columns fill the width; text and rows shrink with a wide grid but never
    // grow beyond their screen size with a narrow one.
    p.gridScale = toDevice;
    p.textScale = toDevice;
    // The check on natural avoids dividing by zero for a table with no columns, which keeps both
    // scales at toDevice.
    if (setup.fitToPageWidth && natural > 0) {
        p.gridScale = pageSize.width() / natural;
        p.textScale = std::min(p.gridScale, toDevice);
    }
    for (double w : widths) p.columnWidths.push_back(w * p.gridScale);

    // Lines of every cell, in screen pixels of the cell font: the room of a column is its device
    // width brought back to the text's scale.
    // The font's pixel size is whole, so the room is measured against the size really drawn.
    p.fontPixels = std::max(1, static_cast<int>(std::lround(kCellFontPixels * p.textScale)));
    // This is the drawn font's size relative to the measured one, so room turns device width back
    // into measuring units. Example: textScale 5 gives fontPixels 60 and fontScale 5, so a
    // 350-pixel column has room (350 − 30) / 5 − 2 = 62.
    const double fontScale = p.fontPixels / static_cast<double>(kCellFontPixels);
    auto room = [&](int c) {
        return (p.columnWidths[static_cast<size_t>(c)] - 2 * kCellPadding * p.textScale) / fontScale -
               kWidthSlack / 2;
    };
    p.lineHeight = kCellFontPixels * kLineFactor * p.textScale;
    p.rowHeight = kRowPixels * p.textScale;
    // A row of one line is rowHeight tall, and each further line adds lineHeight. At textScale 1,
    // three lines give 25 + 2 × 15.6 = 56.2.
    auto heightOf = [&](qsizetype lines) {
        return p.rowHeight + static_cast<double>(lines - 1) * p.lineHeight;
    };
    // Starts at 1, so even a table with no columns keeps a title row one line tall.
    qsizetype titleLines = 1;
    for (int c = 0; c < columns; ++c) {
        p.titleLines.push_back(wrapText(table.columns[static_cast<size_t>(c)].title, room(c), measure, true));
        titleLines = std::max(titleLines, p.titleLines.back().size());
    }
    p.titleHeight = heightOf(titleLines);
    p.cellLines.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        qsizetype lines = 1;
        for (int c = 0; c < columns; ++c) {
            p.cellLines[static_cast<size_t>(r)].push_back(wrapText(cell(r, c), room(c), measure));
            lines = std::max(lines, p.cellLines[static_cast<size_t>(r)].back().size());
        }
        p.rowHeights.push_back(heightOf(lines));
    }

    const QStringList centre = headerLines(setup.headerCentre);
    const QStringList left = headerLines(setup.headerLeft);
    // The taller of the left and centre headers counts, since render draws both from the top of
    // the page. The 2 mm gap is converted to device pixels. Note lines add height even when there
    // is no header text.
    const qsizetype lines = std::max(centre.size(), left.size());
    // Header and footer heights from the pixel sizes alone, the same on every device.
    if (lines > 0)
        p.headerHeight = lines * setup.headerPixels * kLineFactor * toDevice + kHeaderGapMm / 25.4 * dpi;
    p.headerHeight += setup.headerNotes.size() * setup.notePixels * kLineFactor * toDevice;
    if (!setup.footerCentre.isEmpty())
        p.footerHeight = setup.footerPixels * kLineFactor * toDevice + kHeaderGapMm / 25.4 * dpi;
    // The title row is painted on every page, so its height is taken from every page's room for
    // rows.
    const double space = pageSize.height() - p.headerHeight - p.footerHeight - p.titleHeight;
    PageSlice page;
    double used = 0;
    for (int r = 0; r < rows; ++r) {
        const double h = p.rowHeights[static_cast<size_t>(r)];
        // A new page starts only when the current one already holds a row, so a row taller than
        // the space still gets a page of its own. The 1e-9 tolerates rounding when rows fill the
        // space exactly.
        if (page.rowCount > 0 && used + h > space + 1e-9) {
            p.pages.push_back(page);
            page = {r, 0};
            used = 0;
        }
        ++page.rowCount;
        used += h;
    }
    // The last slice is always added, so a table without rows still gives one page with only its
    // title row.
    p.pages.push_back(page);
    return p;
}

namespace {
// Each column's cell is filled when back is valid and outlined with a cosmetic pen one device
// pixel wide. Its lines are then stacked from a top that centres the block vertically. A row with
// fewer cells than columns draws the rest empty, and an invalid text colour draws black.
void drawRow(QPainter& painter, const Pagination& p, const std::vector<QStringList>& cells, double y,
             double height, const QColor& back, const QColor& text) {
    double x = 0;
    for (size_t c = 0; c < p.columnWidths.size(); ++c) {
        const QRectF cell(x, y, p.columnWidths[c], height);
        if (back.isValid()) painter.fillRect(cell, back);
        painter.setPen(QPen(kLine, 0));
        painter.drawRect(cell);
        painter.setPen(text.isValid() ? text : QColor(Qt::black));
        const QStringList lines = c < cells.size() ? cells[c] : QStringList();
        // The lines centred in the cell; never clipped, so a line a hair wider than its column
        // still reaches the paper whole.
        double ly = y + (height - static_cast<double>(lines.size()) * p.lineHeight) / 2;
        const QRectF inner = cell.adjusted(kCellPadding * p.textScale, 0, -kCellPadding * p.textScale, 0);
        for (const QString& line : lines) {
            painter.drawText(QRectF(inner.left(), ly, inner.width(), p.lineHeight),
                             Qt::AlignCenter | Qt::TextDontClip, line);
            ly += p.lineHeight;
        }
        x += p.columnWidths[c];
    }
}
}  // namespace

// paginate gets the device's real page size and dpi, so the painted layout matches the measured
// one. Returns 0 without painting when the painter cannot begin.
int render(QPagedPaintDevice& device, const PrintTable& table, const PageSetup& setup) {
    const double dpi = device.logicalDpiX();
    const QSizeF page(device.width(), device.height());
    const Pagination p = paginate(table, setup, page, dpi, fontMeasure());
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const double toDevice = dpi / kScreenDpi;
    const QFont header = headerFont(setup.headerFamily, setup.headerPixels * toDevice);
    const QFont footer = headerFont(setup.footerFamily, setup.footerPixels * toDevice);
    const QFont cells = cellFont(p.fontPixels);
    QFont titles = cells;
    titles.setBold(true);
    const int pages = p.pageCount();
    for (int i = 0; i < pages; ++i) {
        // The device already starts on a page, so a new one is opened only before the second and
        // later pages.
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
        if (!setup.headerNotes.isEmpty()) {
            const double noteHeight = setup.notePixels * kLineFactor * toDevice;
            // Notes are stacked at the bottom of the header area, just above the title row, in the
            // footer family at notePixels.
            double noteTop = p.headerHeight - setup.headerNotes.size() * noteHeight;
            painter.setFont(headerFont(setup.footerFamily, setup.notePixels * toDevice));
            for (const QString& note : setup.headerNotes) {
                painter.drawText(QRectF(0, noteTop, page.width(), noteHeight), Qt::AlignCenter, note);
                noteTop += noteHeight;
            }
        }

        double y = p.headerHeight;
        painter.setFont(titles);
        drawRow(painter, p, p.titleLines, y, p.titleHeight, kTitleBack, QColor());
        y += p.titleHeight;
        painter.setFont(cells);
        const PageSlice& slice = p.pages[static_cast<size_t>(i)];
        for (int r = slice.firstRow; r < slice.firstRow + slice.rowCount; ++r) {
            QColor back, text;
            // Row colours apply only with printColours and only when the colour lists reach this
            // row. An invalid colour leaves the cell unfilled or its text black.
            if (setup.printColours) {
                if (r < static_cast<int>(table.background.size()))
                    back = table.background[static_cast<size_t>(r)];
                if (r < static_cast<int>(table.foreground.size()))
                    text = table.foreground[static_cast<size_t>(r)];
            }
            const double h = p.rowHeights[static_cast<size_t>(r)];
            drawRow(painter, p, p.cellLines[static_cast<size_t>(r)], y, h, back, text);
            y += h;
        }
        if (!setup.footerCentre.isEmpty()) {
            painter.setFont(footer);
            painter.setPen(Qt::black);
            // The footer is bottom-aligned in a band at the foot of the page and gets a 1-based
            // page number and the total page count.
            painter.drawText(QRectF(0, page.height() - p.footerHeight, page.width(), p.footerHeight),
                             Qt::AlignHCenter | Qt::AlignBottom,
                             footerText(setup.footerCentre, i + 1, pages));
        }
    }
    painter.end();
    return pages;
}

// The resolution is set before render, because paginate takes its scale from the writer's logical
// dpi. The call fails when no page was painted or no file exists afterwards, and error is filled
// only when given.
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
