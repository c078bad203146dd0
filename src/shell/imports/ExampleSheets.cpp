/*
 * Draws small pictures of the example workbooks the import windows expect, made to look like a
 * spreadsheet. exampleOf supplies each sheet's titles and a few rows of sample text.
 * exampleSheetPicture lays them out on a white pixmap in four passes: header bands, column letters
 * and row numbers, the cell texts, and finally the grid lines.
 */
#include "shell/imports/ExampleSheets.h"

#include <QPainter>
#include <QStringList>
#include <vector>

namespace qhfb {

namespace {

// One example sheet: its title row and its data rows, each row a list of cell texts.
struct Example {
    QStringList titles;
    std::vector<QStringList> rows;
};

// Splits on single spaces, so no example cell can contain a space; an empty cell is written as
// "_".
QStringList words(const char* utf8) { return QString::fromUtf8(utf8).split(QLatin1Char(' ')); }

Example exampleOf(ExampleSheet which) {
    switch (which) {
        case ExampleSheet::Students:
            return {words("姓名 年级 性别 语文 数学 班级"),
                    {words("张小明 初一 男 98 95.5 1班"), words("李小红 初一 女 89 92 _"),
                     words("王晓东 初一 男 76.5 88 _"), words("赵丽 初一 女 91 79 3班")}};
        case ExampleSheet::Classes:
            return {words("年级 班级 预设人数"),
                    {words("初一 1班 45"), words("初一 2班 _"), words("初一 3班 _"), words("初二 1班 50"),
                     words("初二 2班 _")}};
        case ExampleSheet::Assign:
            return {words("年级 姓名 预分班"),
                    {words("初一 张小明 1班"), words("初一 李小红 3班"), words("初二 陈刚 2班")}};
        case ExampleSheet::Exclude:
            return {words("年级 姓名 不分到"),
                    {words("初一 张小明 2班"), words("初一 李小红 1班"), words("初二 陈刚 3班")}};
        case ExampleSheet::Together:
        // Both sheets share one example of up to three names per row.
        case ExampleSheet::Apart:
            return {
                words("年级 姓名1 姓名2 姓名3"),
                {words("初一 张小明 李小红 _"), words("初一 王晓东 赵丽 周洋"), words("初二 陈刚 刘芳 _")}};
        case ExampleSheet::Move:
            return {words("年级 姓名 目标班"),
                    {words("初一 张小明 2班"), words("初一 李小红 1班"), words("初二 陈刚 3班")}};
        case ExampleSheet::HoldBack:
            return {words("年级 姓名"), {words("初一 张小明"), words("初一 李小红"), words("初二 陈刚")}};
    }
    // Reached only for a value outside the listed enumerators; it gives an empty sheet.
    return {};
}

}  // namespace

QPixmap exampleSheetPicture(ExampleSheet which) {
    const Example ex = exampleOf(which);
    constexpr int kRowHead = 26;   // row-number column
    constexpr int kColWidth = 56;  // every sheet column
    constexpr int kRowHeight = 22;
    const int cols = int(ex.titles.size());
    // The +1 counts the title row. For Students, 6 columns and 4 data rows give rows 5, width 26 +
    // 6 × 56 + 1 = 363 and height (5 + 1) × 22 + 1 = 133.
    const int rows = int(ex.rows.size()) + 1;
    const int width = kRowHead + cols * kColWidth + 1;
    // The extra row is the column-letter band on top; the final +1 leaves room for the last grid
    // line at height − 1.
    const int height = (rows + 1) * kRowHeight + 1;

    QPixmap pix(width, height);
    pix.fill(Qt::white);
    QPainter p(&pix);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const QColor frame(0xbf, 0xbf, 0xbf);
    const QColor headBack(0xee, 0xee, 0xee);
    const QColor titleBack(0xdd, 0xeb, 0xf7);

    // Column letters and row numbers, as Excel shows them.
    p.fillRect(0, 0, width, kRowHeight, headBack);
    p.fillRect(0, 0, kRowHead, height, headBack);
    p.setPen(QColor(0x59, 0x59, 0x59));
    for (int c = 0; c < cols; ++c)
        p.drawText(QRect(kRowHead + c * kColWidth, 0, kColWidth, kRowHeight), Qt::AlignCenter,
                   QString(QChar(u'A' + c)));
    for (int r = 0; r < rows; ++r)
        p.drawText(QRect(0, (r + 1) * kRowHeight, kRowHead, kRowHeight), Qt::AlignCenter,
                   QString::number(r + 1));

    // The title row, then the data rows; "_" marks a cell left empty.
    p.fillRect(kRowHead, kRowHeight, cols * kColWidth, kRowHeight, titleBack);
    for (int r = 0; r < rows; ++r) {
        // Row 0 is the title row drawn bold at y = 22; data row r comes from ex.rows[r − 1], one
        // band lower each.
        const QStringList& texts = r == 0 ? ex.titles : ex.rows[r - 1];
        QFont f = font;
        f.setBold(r == 0);
        p.setFont(f);
        p.setPen(r == 0 ? QColor(0x1f, 0x3a, 0x5f) : Qt::black);
        // A row shorter than the titles leaves its last cells blank, and texts beyond the title
        // count are not drawn.
        for (int c = 0; c < cols && c < texts.size(); ++c) {
            if (texts[c] == QStringLiteral("_")) continue;
            // The text is inset 3 pixels on each side so it does not touch the grid lines.
            p.drawText(QRect(kRowHead + c * kColWidth + 3, (r + 1) * kRowHeight, kColWidth - 6, kRowHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, texts[c]);
        }
    }
    p.setFont(font);

    p.setPen(frame);
    // rows + 2 horizontal lines, the last at (rows + 1) × 22, which is height − 1.
    for (int r = 0; r <= rows + 1; ++r) p.drawLine(0, r * kRowHeight, width - 1, r * kRowHeight);
    p.drawLine(0, 0, 0, height - 1);
    for (int c = 0; c <= cols; ++c)
        p.drawLine(kRowHead + c * kColWidth, 0, kRowHead + c * kColWidth, height - 1);
    return pix;
}

}  // namespace qhfb
