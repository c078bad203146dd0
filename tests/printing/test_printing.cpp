// The grid printer's page layout: fit to width, page breaks, footer texts, row colours.
#include <gtest/gtest.h>

#include "printing/PrintJobs.h"
#include "printing/TablePrint.h"

using namespace qhfb;
using namespace qhfb::printing;

namespace {

PrintTable table(const std::vector<int>& widths, int rows) {
    PrintTable t;
    for (int w : widths) t.columns.push_back({QStringLiteral("列"), w});
    for (int r = 0; r < rows; ++r)
        t.rows.push_back(QStringList(static_cast<qsizetype>(widths.size()), QStringLiteral("x")));
    return t;
}

QSizeF a4At(double dpi) {
    // A4 less 1 mm on each side, in device pixels.
    return QSizeF(208 / 25.4 * dpi, 295 / 25.4 * dpi);
}

TEST(PageFooter, SubstitutesPageAndCount) {
    EXPECT_EQ(footerText(kPageFooter, 1, 7), QStringLiteral("第1页,共7页"));
    EXPECT_EQ(footerText(kPageFooter, 12, 12), QStringLiteral("第12页,共12页"));
    EXPECT_EQ(footerText(QString(), 1, 1), QString());
}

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
        const Pagination p = paginate(table(c.widths, 10), s, page, dpi);
        double total = 0;
        for (double w : p.columnWidths) total += w;
        if (c.fit)
            EXPECT_NEAR(total, page.width(), 1e-6);
        else
            EXPECT_NEAR(total, 30 * 80 * dpi / 96, 1e-6);
        EXPECT_EQ(p.textScale < dpi / 96 - 1e-9, c.textShrinks);
    }
}

TEST(PageLayout, PagesBreakAtTheSameRowsAtEveryResolution) {
    PageSetup s = studentListSetup(QStringLiteral("全校"));
    const PrintTable t = table({80, 80, 70, 80, 80, 80}, 300);
    const Pagination base = paginate(t, s, a4At(300), 300);
    ASSERT_GT(base.pageCount(), 1);
    int covered = 0;
    for (const PageSlice& slice : base.pages) {
        EXPECT_EQ(slice.firstRow, covered);
        EXPECT_GE(slice.rowCount, 1);
        covered += slice.rowCount;
    }
    EXPECT_EQ(covered, 300);
    for (double dpi : {72.0, 600.0, 1200.0}) {
        const Pagination p = paginate(t, s, a4At(dpi), dpi);
        ASSERT_EQ(p.pageCount(), base.pageCount()) << dpi;
        for (int i = 0; i < p.pageCount(); ++i) EXPECT_EQ(p.pages[i].rowCount, base.pages[i].rowCount);
    }
    // No rows still make one page (header and footer); a page too small still holds one row.
    EXPECT_EQ(paginate(table({80}, 0), s, a4At(300), 300).pageCount(), 1);
    EXPECT_EQ(paginate(table({80}, 3), s, QSizeF(500, 50), 300).pageCount(), 3);
}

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
    EXPECT_TRUE(studentRowColours(0, false, false, true, false, true).text.isValid());
}

}  // namespace
