// Print and export tables, the export file name rule, and files that LibreOffice reads back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "School.h"
#include "common/ScriptedPrompts.h"
#include "exchange/Workbook.h"
#include "stats/Export.h"
#include "stats/Summary.h"

using namespace qhfb;
using qhfb::test::School;

namespace {

// Gathers the text of every row in one column, top to bottom, so a whole column can be compared in
// one assertion.
QStringList column(const StatTable& t, int col) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) out << t.text(r, col);
    return out;
}

// Collects the titles of the columns that are not hidden, keeping their order, so hidden columns a
// table still carries do not affect the comparison.
QStringList visibleTitles(const StatTable& t) {
    QStringList out;
    for (int c = 0; c < t.columnCount(); ++c)
        if (!t.isHidden(c)) out << t.titles[c];
    return out;
}

TEST(ExportFileName, ExtensionOfTheChosenFileType) {
    struct Case {
        QString chosen;
        int index;
        QString expected;
    };
    for (const Case& c :
         {Case{"名单", 1, "名单.xls"}, Case{"名单.XLS", 1, "名单.XLS"}, Case{"名单.xls", 3, "名单.xls.rtf"},
          Case{"名单", 2, "名单.htm"}, Case{"名单.Htm", 2, "名单.Htm"}, Case{"名单", 4, "名单.xlsx"},
          Case{"名单.xls", 4, "名单.xls.xlsx"}, Case{"名单xls", 1, "名单xls"},
          Case{"名单.xlsx", 1, "名单.xlsx.xls"}, Case{"名单.XLSX", 4, "名单.XLSX"}, Case{"名单", 0, ""},
          Case{"名单", 5, ""}, Case{"", 1, ""}})
        EXPECT_EQ(exportFileName(c.chosen, c.index), c.expected) << c.chosen.toStdString() << ' ' << c.index;
}

// 初一 1班: 甲 95, 乙 (no 数学); 初一 2班: 丙; 初二 1班: 丁 85.5 with no 数学 at all in 初二.
struct PrintTables : ::testing::Test {
    School s;
    // 戊 is deleted (state 1) and 己 has no class (class 0), so neither should appear in any
    // per-class row.
    void SetUp() override {
        const QVariant none;
        s.add("甲", "初一", "男", 950, 800, 70, "音乐", s.b1);
        s.add("乙", "初一", "女", 900, none, 70, "", s.b1);
        s.add("丙", "初一", "男", 700, 600, 70, "", s.b2);
        s.add("戊", "初一", "男", 100, 100, 70, "", s.b2, 1);
        s.add("己", "初一", "女", 100, 100, 70, "", 0);
        s.add("丁", "初二", "女", 855, none, 70, "书法", s.b3);
        // Fills the working set that the layer tables (creatPrintTj2) read.
        s.load();
    }
};

TEST_F(PrintTables, AverageTableKeepsSameNamedClassesOfDifferentGradesApart) {
    const StatTable t = creatPrintTj(s.db());
    // Two grades: the grade stands beside each class.
    EXPECT_EQ(t.titles, (QStringList{"年级", "班级", "语文均", "数学均", "体育均"}));
    EXPECT_EQ(column(t, 0), (QStringList{"初一", "初一", "初二"}));
    EXPECT_EQ(column(t, 1), (QStringList{"1班", "2班", "1班"}));
    // 1班 语文 is (95.0 + 90.0) / 2 = 92.5, from scores stored in tenths.
    EXPECT_EQ(column(t, 2), (QStringList{"92.5", "70", "85.5"}));
    // 乙's empty 数学 is left out of the mean, so 1班 gives 80 rather than 40. 初二 has no 数学 at all and
    // gets an empty cell.
    EXPECT_EQ(column(t, 3), (QStringList{"80", "60", ""}));
    EXPECT_EQ(t.rowGrade, (std::vector<int>{s.j1, s.j1, s.j2}));
}

TEST_F(PrintTables, StatisticsTablesOfOneGradeAndOfATaskWithOneGrade) {
    const struct {
        int grade;
        QStringList classes;
    } cases[] = {{s.j1, {"1班", "2班"}}, {s.j2, {"1班"}}};
    for (const auto& c : cases) {
        EXPECT_EQ(column(creatPrintTj(s.db(), c.grade), 1), c.classes);
        EXPECT_EQ(column(creatPrintTj2(s.db(), s.ws, Layer::Top10, c.grade), 1), c.classes);
    }
    // One grade left with classes: no grade column.
    s.db().exec(QStringLiteral("delete from ban where jiid=?"), {s.j2});
    EXPECT_EQ(creatPrintTj(s.db()).titles.first(), QStringLiteral("班级"));
    EXPECT_EQ(creatPrintTj2(s.db(), s.ws, Layer::Top10).titles.first(), QStringLiteral("班级"));
}

TEST_F(PrintTables, LayerTableBlanksItemsWithoutALineAndDropsItsScratchTable) {
    // 初一 in school: 语文 950 900 700 (+ 100 of the undivided 己): top line 950, bottom line 100.
    const StatTable t = creatPrintTj2(s.db(), s.ws, Layer::Top10);
    // 体育 does not count and has no column.
    EXPECT_EQ(t.titles, (QStringList{"年级", "班级", "语文前10％", "数学前10％"}));
    EXPECT_EQ(column(t, 0), (QStringList{"初一", "初一", "初二"}));
    EXPECT_EQ(column(t, 1), (QStringList{"1班", "2班", "1班"}));
    // 1班 holds 950, which is on 初一's top line, and 2班's 700 is below it. 初二's only student, 855,
    // sets that grade's own top line and so counts.
    EXPECT_EQ(column(t, 2), (QStringList{"1", "0", "1"}));
    // 初二 has no 数学 line, and its cell is a single space, not a zero count.
    EXPECT_EQ(column(t, 3), (QStringList{"1", "0", " "}));
    EXPECT_EQ(t.rowGrade, (std::vector<int>{s.j1, s.j1, s.j2}));
    // The scratch table used to build the layer counts must be gone once the table is returned.
    EXPECT_FALSE(s.db().hasTable(QStringLiteral("tmp")));

    const StatTable bottom = creatPrintTj2(s.db(), s.ws, Layer::Bottom10);
    EXPECT_EQ(bottom.titles[2], QStringLiteral("语文末10％"));
    // Only the undivided 己 and the deleted 戊 have 100, and neither belongs to a class, so 初一's
    // classes count 0. 初二's lone student sits on that grade's bottom line.
    EXPECT_EQ(column(bottom, 2), (QStringList{"0", "0", "1"}));
}

TEST_F(PrintTables, StudentListColumnsFollowTheNode) {
    struct Case {
        TreeNode node;
        QStringList names;
        bool grade, cls;
    };
    // The school node shows both the grade and class columns. A grade node hides the grade column,
    // and a class or undivided node hides both. The deleted 戊 appears in none of these lists.
    for (const Case& c : {Case{TreeNode::school(), {"甲", "乙", "丙", "己", "丁"}, true, true},
                          Case{TreeNode::grade(s.j1), {"甲", "乙", "丙", "己"}, false, true},
                          Case{TreeNode::ofClass(s.b2), {"丙"}, false, false},
                          Case{TreeNode::undivided(s.j1), {"己"}, false, false}}) {
        const StatTable t = studentList(s.db(), c.node);
        EXPECT_EQ(column(t, t.column("姓名")), c.names);
        EXPECT_EQ(!t.isHidden(t.column("年级")), c.grade);
        EXPECT_EQ(!t.isHidden(t.column("班级")), c.cls);
    }
    const StatTable all = studentList(s.db(), TreeNode::school());
    EXPECT_EQ(visibleTitles(all),
              (QStringList{"年级", "班级", "姓名", "性别", "语文", "数学", "体育", "特长"}));
    // Row 4 is 丁, whose stored 855 tenths display as 85.5.
    EXPECT_EQ(all.text(4, all.column("语文")), QStringLiteral("85.5"));
    // With the third argument true, only deleted students are listed, so only 戊 appears.
    EXPECT_EQ(column(studentList(s.db(), TreeNode::school(), true), 6), (QStringList{"戊"}));
}

TEST_F(PrintTables, StatisticsExportIsBuiltOnlyAfterTheDialogWasAnswered) {
    ScriptedPrompts prompts;
    // With an empty file name, nothing is built and no prompt of any kind is shown.
    EXPECT_TRUE(TjOut(prompts, s.db(), s.ws, 2, Layer::Top10, QString(), 1).isEmpty());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// LibreOffice reads the file back; its cells, as CSV text, are what was written.
QString soffice() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

// A small CSV reader: a quote switches quoted mode, and a doubled quote inside quotes yields one
// literal quote. Outside quotes, commas end a cell, a newline ends a row, and carriage returns are
// dropped.
std::vector<QStringList> parseCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                cell += ch;
                ++i;
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            row << cell;
            cell.clear();
        } else if (ch == QLatin1Char('\n')) {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else if (ch != QLatin1Char('\r')) {
            cell += ch;
        }
    }
    // Keeps a last row that has no trailing newline. If the text ends with a newline, no extra
    // empty row is added.
    if (!cell.isEmpty() || !row.isEmpty()) rows.push_back(row << cell);
    return rows;
}

// Converts the file to CSV with headless LibreOffice, writing into a folder named after the file
// plus ".out". A separate user profile under the test folder is used for the run.
std::vector<QStringList> readBack(const QString& file, const QString& infilter, const QString& profile) {
    const QString outDir = file + QStringLiteral(".out");
    QStringList args{QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + profile};
    // Without an explicit import filter, LibreOffice picks one by itself.
    if (!infilter.isEmpty()) args << QStringLiteral("--infilter=") + infilter;
    args << QStringLiteral("--convert-to") << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76")
         << QStringLiteral("--outdir") << outDir << file;
    QProcess p;
    p.start(soffice(), args);
    // Waits up to three minutes. If the conversion fails, the missing CSV yields no rows and the
    // caller's row-count assertion fails.
    p.waitForFinished(180000);
    // LibreOffice names its output after the input's complete base name with .csv.
    QFile f(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".csv")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parseCsv(QString::fromUtf8(f.readAll()));
}

TEST(ExportRoundTrip, LibreOfficeReadsTheSameCells) {
    if (soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    School s;
    s.add("甲", "初一", "男", 901, 800, 70, "音乐", s.b1);
    s.add("乙", "初一", "女", 900, QVariant(), 70, "美术", s.b1);
    s.add("丙", "初二", "男", 855, 600, 70, "", s.b3);
    const StatTable summary = ReShowBd(s.db(), SummaryMode::school()).table;
    const TableData expected = toTableData(summary);
    ASSERT_EQ(expected.rows.size(), 2u);

    struct Case {
        int filterIndex;
        QString infilter;
    };
    for (const Case& c :
         {Case{1, ""}, Case{2, "HTML (StarCalc)"}, Case{3, "Rich Text Format (StarCalc)"}, Case{4, ""}}) {
        ScriptedPrompts prompts;
        const QString path = EhgdOut(prompts, summary, s.dir() + QStringLiteral("/统计"), c.filterIndex);
        ASSERT_FALSE(path.isEmpty()) << prompts.shown.join(' ').toStdString();
        // A successful export shows exactly one message, the completion notice.
        EXPECT_EQ(prompts.shown, QStringList{kExportDone});
        const std::vector<QStringList> cells = readBack(path, c.infilter, s.dir() + QStringLiteral("/lo"));
        // The extra row is the header line of titles.
        ASSERT_EQ(cells.size(), expected.rows.size() + 1) << path.toStdString();
        for (size_t r = 0; r < cells.size(); ++r) {
            // Row 0 is checked against the titles and later rows against the data. Cells are
            // trimmed on both sides, so padding added by a format does not count as a difference.
            const QStringList& want = r == 0 ? expected.titles : expected.rows[r - 1];
            for (int col = 0; col < want.size(); ++col)
                EXPECT_EQ(cells[r].value(col).trimmed(), want[col].trimmed())
                    << path.toStdString() << " row " << r << " col " << col;
        }
    }
}

}  // namespace
