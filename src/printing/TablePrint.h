#pragma once

#include <QColor>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace qhfb::printing {

// Footer pattern of every printed list: &[Page] and &[Pages] become the page number and count.
inline const QString kPageFooter = QStringLiteral("第&[Page]页,共&[Pages]页");

// A grid as it is printed: titles with their widths in screen pixels (96 per inch), cell texts and
// per-row colours (invalid: white background, black text).
struct PrintColumn {
    QString title;
    int width = 80;
};
struct PrintTable {
    std::vector<PrintColumn> columns;
    std::vector<QStringList> rows;
    std::vector<QColor> background;  // one per row, or empty
    std::vector<QColor> foreground;  // one per row, or empty

    int rowCount() const { return static_cast<int>(rows.size()); }
    int columnCount() const { return static_cast<int>(columns.size()); }
    int naturalWidth() const;
};

// The page settings of the grid printer. Sizes are in screen pixels and scale with the device.
struct PageSetup {
    QString headerLeft;
    QString headerCentre;  // may hold line breaks
    QStringList headerNotes;  // small centred lines under the header (a run's seed and fingerprint)
    int notePixels = 11;
    QString headerFamily = QStringLiteral("黑体");
    int headerPixels = 24;
    QString footerCentre = kPageFooter;  // empty: no footer
    QString footerFamily = QStringLiteral("Tahoma");
    int footerPixels = 11;
    double marginMm = 1;
    bool fitToPageWidth = true;
    bool printColours = true;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;

    QPageLayout pageLayout() const;
};

// "第2页,共5页" for page 2 of 5.
QString footerText(const QString& pattern, int page, int pages);

// Width in screen pixels of a text in the cells' font (12 pixels; bold for the title row).
using TextMeasure = std::function<double(const QString& text, bool bold)>;
// The measure of the font `render` paints with, hinting off so that it scales with the device.
// Needs a QGuiApplication.
TextMeasure fontMeasure();

// The lines of a text in a column `width` screen pixels wide: broken after spaces where it can,
// between any two characters where it must; a text that fits stays one line.
QStringList wrapText(const QString& text, double width, const TextMeasure& measure, bool bold = false);

// Where everything goes on a page of `pageSize` device pixels at `dpi`: the scale of the grid, the
// column widths, the heights of header, title row, rows and footer, every cell's lines and the rows
// of every page. Columns are widened to their content (at most half the page each) before the
// grid is fitted to the page width; a cell that still does not fit wraps onto further lines and
// its row grows, nothing is cut. The title row repeats on each page; every page holds at least
// one row. Text is measured in screen pixels whatever the device, so a preview and a PDF of the
// same page layout break at the same rows.
struct PageSlice {
    int firstRow = 0;
    int rowCount = 0;
};
struct Pagination {
    double gridScale = 1;  // column widths, screen pixels to device pixels
    double textScale = 1;  // row heights and cell fonts, screen pixels to device pixels
    int fontPixels = 12;   // the cells' font on the device
    std::vector<double> columnWidths;
    double headerHeight = 0;
    double titleHeight = 0;
    double rowHeight = 0;  // of a row of single lines
    double lineHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowHeights;                   // one per row
    std::vector<QStringList> titleLines;              // one per column
    std::vector<std::vector<QStringList>> cellLines;  // [row][column]
    std::vector<PageSlice> pages;
    int pageCount() const { return static_cast<int>(pages.size()); }
};
Pagination paginate(const PrintTable& table, const PageSetup& setup, const QSizeF& pageSize, double dpi,
                    const TextMeasure& measure);

// Paints every page on a paged device (a printer or a PDF writer) whose page layout is already set;
// returns the page count.
int render(QPagedPaintDevice& device, const PrintTable& table, const PageSetup& setup);

// Writes the pages to a PDF file with the setup's page layout; false with a message on failure.
bool writePdf(const PrintTable& table, const PageSetup& setup, const QString& path, QString* error = nullptr);

// Cell font (a CJK sans family with fallbacks) at a pixel size.
QFont cellFont(double pixels);

}  // namespace qhfb::printing
