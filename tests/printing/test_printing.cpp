// The grid printer's page layout: fit to width, page breaks, footer texts, row colours.
#include <gtest/gtest.h>

#include "printing/PrintJobs.h"
#include "printing/TablePrint.h"

using namespace qhfb;
using namespace qhfb::printing;

namespace {

// Builds a table whose headers are all "列" and whose cells are all "x". The widths are in 96-dpi
// pixels, as the no-fit case's total of 30×80×dpi/96 shows.
PrintTable table(const std::vector<int>& widths, int rows) {
    PrintTable t;
    for (int w : widths) t.columns.push_back({QStringLiteral("列"), w});
    for (int r = 0; r < rows; ++r)
        t.rows.push_back(QStringList(static_cast<qsizetype>(widths.size()), QStringLiteral("x")));
    return t;
}

// A measure without fonts: a Chinese character 12 pixels, anything else 7.
double fixedWidth(const QString& text, bool) {
    double w = 0;
    // Characters from U+2E80 up count as Chinese, so "·" counts as 7. For example, "曼·买买提" is
    // 12+7+12+12+12 = 55.
    for (QChar c : text) w += c.unicode() >= 0x2E80 ? 12 : 7;
    return w;
}
// This measure ignores its second argument, so each text has one width whatever is passed there.
const TextMeasure kMeasure = fixedWidth;

// Converts millimetres to device pixels as mm / 25.4 × dpi.
QSizeF a4At(double dpi) {
    // A4 less 1 mm on each side, in device pixels.
    return QSizeF(208 / 25.4 * dpi, 295 / 25.4 * dpi);
}

// The page number and the page count are put into the template. An empty template gives empty
// text.
TEST(PageFooter, SubstitutesPageAndCount) {
    EXPECT_EQ(footerText(kPageFooter, 1, 7), QStringLiteral("第1页,共7页"));
    EXPECT_EQ(footerText(kPageFooter, 12, 12), QStringLiteral("第12页,共12页"));
    EXPECT_EQ(footerText(QString(), 1, 1), QString());
}

// At 96 dpi the page is about 786 px wide. Three columns of 230 px in all are widened to fill it,
// while their text keeps the scale dpi/96 (6.25 at 600 dpi). Thirty columns of 80 px make 2400 px,
// so they and their text shrink below that scale.
TEST(PageLayout, FitToWidthFillsThePageAndShrinksOnlyWideText) {
    const double dpi = 600;
    const QSizeF page = a4At(dpi);
    const struct {
        std::vector<int> widths;
        bool fit;
        bool textShrinks;
    } cases[] = {{{80, 80, 70}, true, false},                // narrow: columns widen, text stays
                 {std::vector<int>(30, 80), true, true},     // wide: everything shrinks
                 {std::vector<int>(30, 80), false, false}};  // no fitting: screen size
    for (const auto& c : cases) {
        PageSetup s;
        s.fitToPageWidth = c.fit;
        const Pagination p = paginate(table(c.widths, 10), s, page, dpi, kMeasure);
        double total = 0;
        for (double w : p.columnWidths) total += w;
        if (c.fit)
            EXPECT_NEAR(total, page.width(), 1e-6);
        else
            EXPECT_NEAR(total, 30 * 80 * dpi / 96, 1e-6);
        EXPECT_EQ(p.textScale < dpi / 96 - 1e-9, c.textShrinks);
    }
}

// The slices must run on without gaps from row 0 to row 300, each with at least one row, and the
// row counts per page must match at 72, 300, 600 and 1200 dpi.
TEST(PageLayout, PagesBreakAtTheSameRowsAtEveryResolution) {
    PageSetup s = studentListSetup(QStringLiteral("全校"));
    const PrintTable t = table({80, 80, 70, 80, 80, 80}, 300);
    const Pagination base = paginate(t, s, a4At(300), 300, kMeasure);
    ASSERT_GT(base.pageCount(), 1);
    int covered = 0;
    for (const PageSlice& slice : base.pages) {
        EXPECT_EQ(slice.firstRow, covered);
        EXPECT_GE(slice.rowCount, 1);
        covered += slice.rowCount;
    }
    EXPECT_EQ(covered, 300);
    for (double dpi : {72.0, 600.0, 1200.0}) {
        const Pagination p = paginate(t, s, a4At(dpi), dpi, kMeasure);
        ASSERT_EQ(p.pageCount(), base.pageCount()) << dpi;
        for (int i = 0; i < p.pageCount(); ++i) EXPECT_EQ(p.pages[i].rowCount, base.pages[i].rowCount);
    }
    // No rows still make one page (header and footer); a page too small still holds one row.
    EXPECT_EQ(paginate(table({80}, 0), s, a4At(300), 300, kMeasure).pageCount(), 1);
    // A page 50 px high holds less than one row, so each of the 3 rows takes a page of its own.
    EXPECT_EQ(paginate(table({80}, 3), s, QSizeF(500, 50), 300, kMeasure).pageCount(), 3);
}

// The cases rest on fixedWidth. "A:5 B:9" is 49 px, and the whole first text would be 112 px, so
// at 60 it breaks after the space. "阿卜杜热合" is exactly 60, and "abcd" is 28, while a fifth letter
// would make 35, past 30.
TEST(TextWrap, BreaksAfterSpacesOrBetweenCharactersAndKeepsEveryCharacter) {
    const struct {
        QString text;
        double width;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("A:5 B:9"), 100, {QStringLiteral("A:5 B:9")}},  // fits: one line
        {QStringLiteral("A:5 B:9 C:16 D:7"), 60, {QStringLiteral("A:5 B:9"), QStringLiteral("C:16 D:7")}},
        {QStringLiteral("阿卜杜热合曼·买买提江"),
         60,
         {QStringLiteral("阿卜杜热合"), QStringLiteral("曼·买买提"), QStringLiteral("江")}},
        {QStringLiteral("abcdefghij"),
         30,
         {QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij")}},
        {QStringLiteral("优:12 良:3"), 40, {QStringLiteral("优:12"), QStringLiteral("良:3")}},
        {QString(), 10, {QString()}},
    };
    for (const auto& c : cases) {
        const QStringList lines = wrapText(c.text, c.width, kMeasure);
        EXPECT_EQ(lines, c.lines) << c.text.toStdString() << " -> " << lines.join('|').toStdString();
        // No line may measure wider than the width it was wrapped to.
        for (const QString& l : lines) EXPECT_LE(fixedWidth(l, false), c.width) << l.toStdString();
        // Only spaces may disappear at a break, so the lines joined with the spaces removed must
        // give back the text with its spaces removed.
        EXPECT_EQ(lines.join(QString()).remove(' '), QString(c.text).remove(' '));
    }
}

TEST(PageLayout, ColumnsTakeTheirContentAndWhatStillDoesNotFitWraps) {
    const double dpi = 600;
    const QSizeF page = a4At(dpi);
    PrintTable t;
    t.columns = {{QStringLiteral("姓名"), 70}, {QStringLiteral("性别"), 80}, {QStringLiteral("等次"), 80}};
    const QString longName = QStringLiteral("阿卜杜热合曼·买买提江");  // 11 characters: 132 px
    QString many;
    // Sixty pieces such as "A:0 " to "H:59 ". That is far more than half a page, so this cell has
    // to wrap.
    for (int i = 0; i < 60; ++i) many += QStringLiteral("%1:%2 ").arg(QChar('A' + i % 26)).arg(i);
    t.rows = {{longName, QStringLiteral("男"), QStringLiteral("A:5 B:9 C:16 D:7")},
              {QStringLiteral("张三"), QStringLiteral("女"), many}};
    PageSetup s;
    const Pagination p = paginate(t, s, page, dpi, kMeasure);
    // The name and the short distribution keep one line; the long one wraps onto several, its row
    // grows, and no character is lost.
    EXPECT_EQ(p.cellLines[0][0], QStringList{longName});
    EXPECT_EQ(p.cellLines[0][2].size(), 1);
    EXPECT_GT(p.cellLines[1][2].size(), 2);
    EXPECT_EQ(p.cellLines[1][2].join(QString()).remove(' '), QString(many).remove(' '));
    // rowHeights[i] is the height of row i, and rowHeight is the height of a single line. A
    // one-line row keeps the base height, and a wrapped row grows with its lines.
    EXPECT_NEAR(p.rowHeights[0], p.rowHeight, 1e-9);
    EXPECT_GT(p.rowHeights[1], p.rowHeight * 2);
    // Before the fit to the page, the long text's column takes at most half the page; the name
    // column grew beyond its 70.
    EXPECT_LE(p.columnWidths[2] / p.gridScale, 208 / 25.4 * 96 / 2 + 1e-6);
    EXPECT_GT(p.columnWidths[0] / p.gridScale, 70);

    // A list of such rows breaks at the same rows at every resolution.
    PrintTable tall = t;
    // Alternates the short row and the wrapped row 200 times, so pages hold rows of different
    // heights.
    for (int i = 0; i < 200; ++i) tall.rows.push_back(t.rows[static_cast<size_t>(i % 2)]);
    const Pagination base = paginate(tall, s, a4At(300), 300, kMeasure);
    ASSERT_GT(base.pageCount(), 2);
    for (double d : {72.0, 1200.0}) {
        const Pagination q = paginate(tall, s, a4At(d), d, kMeasure);
        ASSERT_EQ(q.pageCount(), base.pageCount()) << d;
        for (int i = 0; i < q.pageCount(); ++i) EXPECT_EQ(q.pages[i].rowCount, base.pages[i].rowCount) << d;
    }
}

// A deleted row (state 1) takes its colour first, even with highlighting off. Otherwise, with
// highlighting on, the first preset wins in the order pre-assigned, excluded, held back, moved.
// With highlighting off, the background is an invalid QColor even when every preset is set.
TEST(RowColours, DeletedFirstThenPresetsWhileHighlighting) {
    const QColor deleted(0xcb, 0x89, 0x8b), assigned(0x80, 0xff, 0x80), excluded(0xff, 0xcb, 0xb3),
        held(0xe8, 0xe8, 0xe8), moved(0xce, 0xe8, 0xff);
    const struct {
        int state;
        bool a, e, h, m, light;
        QColor back;
    } cases[] = {{1, true, false, false, false, false, deleted}, {0, true, true, true, true, true, assigned},
                 {0, false, true, true, true, true, excluded},   {0, false, false, true, true, true, held},
                 {0, false, false, false, true, true, moved},    {0, true, true, true, true, false, QColor()},
                 {0, false, false, false, false, true, QColor()}};
    for (const auto& c : cases) {
        const RowColours rc = studentRowColours(c.state, c.a, c.e, c.h, c.m, c.light);
        EXPECT_EQ(rc.background, c.back) << c.state << c.a << c.e << c.h << c.m << c.light;
    }
    // A held-back row gets a text colour as well as a background.
    EXPECT_TRUE(studentRowColours(0, false, false, true, false, true).text.isValid());
}

}  // namespace
