// The class lists of a grade through qhfb export --what classes: one workbook with a sheet per class
// (.xls and .xlsx) and one file per class, every sheet read back by the npm package `xlsx` and by
// LibreOffice and compared with the class's own student export.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "support/SheetTestSupport.h"
#include "support/TaskFixture.h"
#include "test_workbook_util.h"

namespace qhfb {
namespace {

using test::S;

// QHFB_BINARY_DIR is a compile-time macro joined to the rest of the path by string literal
// concatenation.
const QString kTool = QStringLiteral(QHFB_BINARY_DIR "/src/cli/qhfb");

test::ToolRun qhfb(const QStringList& args) { return test::runTool(kTool, args); }

// 初一 with three classes (3班 empty but for a deleted student), 初二 with one; items 性别, 语文
// (a score with tenths, one student without it) and 特长 (free text).
struct ClassTask : test::TaskFixture {
    // Ids of 初一's 1班, 2班 and 3班 in that order; index i here matches names[i] in the tests.
    QList<int> grade1;
    ClassTask() {
        const int j1 = addGrade(S("初一"));
        const int j2 = addGrade(S("初二"));
        grade1 = {addClass(j1, S("1班")), addClass(j1, S("2班")), addClass(j1, S("3班"))};
        const int other = addClass(j2, S("1班"));
        // The three items in column order, matching the order of the values given to each
        // addStudent below.
        setItems({{S("性别"), 1, 1}, {S("语文"), 2, 2}, {S("特长"), 3, 9999}});
        // The score 855 is stored in tenths and appears as 85.5 in the exports.
        addStudent(S("张三"), S("初一"), {S("男"), 855, S("围棋、书法")}, grade1[0]);
        addStudent(S("李四"), S("初一"), {S("女"), 910, QString()}, grade1[1]);
        addStudent(S("王五"), S("初一"), {S("男"), QVariant(), S("长跑")}, grade1[0]);
        addStudent(S("赵六"), S("初一"), {S("女"), 700, QString()}, grade1[1]);
        // The trailing 1 marks this student as deleted, so 3班's export has titles only.
        addStudent(S("退学"), S("初一"), {S("女"), 600, QString()}, grade1[2], 1);
        addStudent(S("钱七"), S("初二"), {S("男"), 880, QString()}, other);
        store().closeData();
    }
};

// A sheet's cells as "row,col=text" lines, rows moved up by `shift`.
QStringList cellsOf(const QJsonArray& cells, int shift = 0) {
    QStringList out;
    for (const QJsonValue& v : cells) {
        const QJsonArray c = v.toArray();
        // Each cell is a [row, column, text] array; cells in the first `shift` rows are dropped
        // and the rest renumbered from row 1.
        if (c[0].toInt() <= shift) continue;
        out << QStringLiteral("%1,%2=%3").arg(c[0].toInt() - shift).arg(c[1].toInt()).arg(c[2].toString());
    }
    return out;
}

TEST(ClassWorkbooks, EverySheetHoldsTheClassesOwnExportUnderItsTitle) {
    // Skips when the tool is not built or the sheet reader is unavailable, so the test never fails
    // for a missing tool.
    if (!QFileInfo(kTool).isExecutable()) GTEST_SKIP() << "qhfb is not built";
    if (const QString why = test::sheetJsUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ClassTask task;
    test::TempDir dir;
    // Sheet and file names join the grade and the class with one space.
    const QStringList names{S("初一 1班"), S("初一 2班"), S("初一 3班")};

    // Each class's own export, the reference.
    QStringList references;
    // The reference for each 初一 class is its own student export, selected by class id.
    for (int i = 0; i < 3; ++i) {
        references << dir.path(QStringLiteral("ref%1.xlsx").arg(i));
        const test::ToolRun r = qhfb({S("export"), task.path(), S("--what"), S("students"), S("--class"),
                                   QString::number(task.grade1[i]), S("--out"), references.last()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QStringList books;
    // The output format follows the extension; the tool reports the path it wrote on standard
    // output.
    for (const char* out : {"book.xlsx", "book97.xls"}) {
        books << dir.path(out);
        const test::ToolRun r = qhfb({S("export"), task.path(), S("--what"), S("classes"), S("--grade"),
                                   S("初一"), S("--out"), books.last()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), S("导出完成: ") + books.last());
    }
    QDir().mkpath(dir.path("files"));
    QDir().mkpath(dir.path("files97"));
    // Without --grade every class of every grade gets its own file, including 初二 1班; the names are
    // listed in sorted order.
    test::ToolRun r =
        qhfb({S("export"), task.path(), S("--what"), S("classes"), S("--out-dir"), dir.path("files")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.path("files")).entryList(QDir::Files, QDir::Name),
              (QStringList{S("初一 1班.xlsx"), S("初一 2班.xlsx"), S("初一 3班.xlsx"), S("初二 1班.xlsx")}));
    // With --grade 初一 and --format xls only three files are written, and the final line counts
    // files instead of naming a path.
    r = qhfb({S("export"), task.path(), S("--what"), S("classes"), S("--grade"), S("初一"), S("--out-dir"),
              dir.path("files97"), S("--format"), S("xls")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).endsWith(S("导出完成: 3个文件\n"))) << r.out.toStdString();

    // The npm package `xlsx`: sheet names and order, the title row, then the reference's cells.
    std::vector<QStringList> expected;
    // Each reference workbook must hold exactly one sheet; its cells become that class's expected
    // content.
    for (const QString& ref : references) {
        const QJsonArray book = test::readBookWithSheetJs(ref);
        ASSERT_EQ(book.size(), 1) << ref.toStdString();
        expected.push_back(cellsOf(book[0]["cells"].toArray()));
    }
    // The missing score of 王五 leaves no cell at 3,3 instead of an empty one.
    EXPECT_EQ(expected[0], (QStringList{S("1,1=姓名"), S("1,2=性别"), S("1,3=语文"), S("1,4=特长"),
                                        S("2,1=张三"), S("2,2=男"), S("2,3=85.5"), S("2,4=围棋、书法"),
                                        S("3,1=王五"), S("3,2=男"), S("3,4=长跑")}));
    EXPECT_EQ(expected[2].size(), 4);  // titles only: its one student is deleted
    // Checks one class sheet: its name, the title in cell 1,1, and below it the reference's cells
    // shifted down by one row.
    auto expectClass = [&](const QJsonValue& sheet, int i, const QString& where) {
        EXPECT_EQ(sheet["name"].toString(), names[i]) << where.toStdString();
        const QJsonArray cells = sheet["cells"].toArray();
        ASSERT_FALSE(cells.isEmpty()) << where.toStdString();
        EXPECT_EQ(cells[0].toArray(), (QJsonArray{1, 1, names[i]})) << where.toStdString();
        EXPECT_EQ(cellsOf(cells, 1), expected[size_t(i)]) << where.toStdString();
        // Widths that fit: in 1班 the 特长 column (围棋、书法) is wider than the 性别 column.
        const QJsonArray widths = sheet["widths"].toArray();
        ASSERT_GE(widths.size(), 4) << where.toStdString();
        // Index 3 is the 特长 column and index 1 the 性别 column; the test wants a margin of more than
        // 3 width units.
        if (i == 0) EXPECT_GT(widths[3].toDouble(), widths[1].toDouble() + 3) << where.toStdString();
    };
    for (const QString& path : books) {
        const QJsonArray book = test::readBookWithSheetJs(path);
        // Each combined workbook holds the three classes as sheets in class order.
        ASSERT_EQ(book.size(), 3) << path.toStdString();
        for (int i = 0; i < 3; ++i) expectClass(book[i], i, path);
    }
    QStringList files;
    // The two folders alternate for each class, so files[k] belongs to class k / 2.
    for (int i = 0; i < 3; ++i)
        for (const char* folder : {"files/", "files97/"}) {
            files << dir.path(folder) + names[i] +
                         (QString::fromUtf8(folder) == S("files/") ? S(".xlsx") : S(".xls"));
            const QJsonArray book = test::readBookWithSheetJs(files.last());
            ASSERT_EQ(book.size(), 1) << files.last().toStdString();
            expectClass(book[0], i, files.last());
        }

    // LibreOffice: every sheet, as CSV, is the reference's CSV under a title line.
    if (const QString why = test::libreOfficeUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QStringList all = references + books;
    // Distinct base names for one run: copies of the class files.
    QDir().mkpath(dir.path("lo"));
    for (int k = 0; k < files.size(); ++k) {
        const QString copy =
            dir.path("lo/") + QStringLiteral("file%1.").arg(k) + QFileInfo(files[k]).suffix();
        ASSERT_TRUE(QFile::copy(files[k], copy));
        all << copy;
    }
    // Results come back in the order of `all`: indexes 0 to 2 are the references, 3 and 4 the two
    // books, then one entry per copied class file.
    const auto read = test::readSheetsWithLibreOffice(all, dir.path("lo"));
    ASSERT_EQ(read.size(), size_t(all.size()));
    std::vector<QString> refCsv;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(read[size_t(i)].size(), 1u);
        // A reference has one sheet; its CSV is trimmed so trailing newlines do not matter.
        refCsv.push_back(read[size_t(i)].begin()->second.trimmed());
    }
    EXPECT_TRUE(refCsv[0].startsWith(S("姓名,性别,语文,特长\n张三,男,85.5,围棋、书法\n")))
        << refCsv[0].toStdString();
    auto expectCsv = [&](const QString& csv, int i, const QString& where) {
        // The first CSV line is the title row; its first field must be the sheet name, and the
        // rest must equal the reference CSV.
        const QString title = csv.section(u'\n', 0, 0);
        EXPECT_EQ(title.section(u',', 0, 0), names[i]) << where.toStdString();
        EXPECT_EQ(csv.section(u'\n', 1).trimmed(), refCsv[size_t(i)]) << where.toStdString();
    };
    for (int b = 0; b < 2; ++b) {
        const auto& sheets = read[size_t(3 + b)];
        ASSERT_EQ(sheets.size(), 3u) << books[b].toStdString();
        for (int i = 0; i < 3; ++i) expectCsv(sheets.at(names[i]), i, books[b]);
    }
    for (int k = 0; k < files.size(); ++k) {
        const auto& sheets = read[size_t(5 + k)];
        ASSERT_EQ(sheets.size(), 1u) << files[k].toStdString();
        // k / 2 maps each copied file back to its class, as in the list built above.
        expectCsv(sheets.at(names[k / 2]), k / 2, files[k]);
    }
}

// Bad combinations of arguments exit with 2: an .htm output, --out together with --out-dir, and
// csv format with --out-dir. An unknown grade and a missing folder exit with 1.
TEST(ClassWorkbooks, RefusesWhatAWorkbookCannotHold) {
    if (!QFileInfo(kTool).isExecutable()) GTEST_SKIP() << "qhfb is not built";
    ClassTask task;
    test::TempDir dir;
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{S("--out"), dir.path("x.htm")}, 2},
        {{S("--out"), dir.path("x.xlsx"), S("--out-dir"), dir.root()}, 2},
        {{S("--out-dir"), dir.root(), S("--format"), S("csv")}, 2},
        {{S("--out"), dir.path("x.xlsx"), S("--grade"), S("初九")}, 1},
        {{S("--out-dir"), dir.path("没有这个文件夹")}, 1},
    };
    for (const auto& c : cases) {
        const test::ToolRun r = qhfb(QStringList{S("export"), task.path(), S("--what"), S("classes")} + c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
    }
    // Neither case that names x.xlsx leaves that file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.path("x.xlsx")));
}

}  // namespace
}  // namespace qhfb
