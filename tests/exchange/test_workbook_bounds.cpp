// Workbooks at and past the bounds of a sheet, built on the fly and small on disk: the last row and
// column of a sheet, ten million shared strings, a zip bomb, dimensions that lie, and sheets whose
// header row and name column together would make an import's table huge. Each is read or refused
// with a message at once.
#include <gtest/gtest.h>

#include "common/ScriptedPrompts.h"
#include "exchange/BatchModify.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"
#include "support/SheetTestSupport.h"
#include "test_workbook_util.h"

using namespace qhfb;
using test::ZipPiece;

namespace {

const QByteArray kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const QString kTooLarge = QStringLiteral("无法读取Excel文件：工作表太大。");

// A package of one sheet (its parts found by their usual names) whose parts are given as pieces.
QString package(const test::TempDir& dir, const char* name, const std::vector<ZipPiece>& sheet,
                const std::vector<ZipPiece>& strings = {}, qint64 declaredSheetSize = -1) {
    std::vector<std::pair<QString, std::vector<ZipPiece>>> entries{{"xl/workbook.xml", {{kWorkbook}}}};
    if (!strings.empty()) entries.push_back({"xl/sharedStrings.xml", strings});
    entries.push_back({"xl/worksheets/sheet1.xml", sheet});
    return test::writeRepeatingZip(dir.path(name), entries, declaredSheetSize);
}

std::vector<ZipPiece> sheetOf(const QByteArray& rows, const QByteArray& head = {}) {
    return {{"<worksheet><sheetData>" + head}, {rows}, {"</sheetData></worksheet>"}};
}

}  // namespace

TEST(WorkbookBounds, TheLastRowAndColumnAreReadAndOneBeyondIsRefused) {
    test::TempDir dir;
    const SheetReadResult last = readFirstSheet(package(
        dir, "last.xlsx",
        sheetOf(R"(<row r="1"><c r="XFD1"><v>2</v></c></row><row r="1048576"><c r="A1048576"><v>1</v></c></row>)")));
    ASSERT_TRUE(last.ok) << last.error.toStdString();
    EXPECT_EQ(last.sheet.text(1048576, 1), QStringLiteral("1"));
    EXPECT_EQ(last.sheet.text(1, 16384), QStringLiteral("2"));
    EXPECT_EQ(last.sheet.rowCount(), 1048576);
    EXPECT_EQ(last.sheet.columnCount(), 16384);
    for (const char* beyond : {R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)",
                               R"(<row r="1048577"><c r="A1048577"><v>1</v></c></row>)"}) {
        const SheetReadResult r = readFirstSheet(package(dir, "beyond.xlsx", sheetOf(beyond)));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, kTooLarge);
    }
}

TEST(WorkbookBounds, TenMillionSharedStringsAreRefused) {
    // 10,027,008 entries (160 MB of XML): refused by their count before they are unpacked. (A table
    // without its count stops at the bound of filled cells while it is read.)
    const QByteArray items = QByteArray("<si><t>a</t></si>").repeated(65536);
    test::TempDir dir;
    const QString path =
        package(dir, "strings.xlsx", sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"),
                {{R"(<?xml version="1.0"?><sst count="10027008" uniqueCount="10027008">)"}, {items, 153}, {"</sst>"}});
    const SheetReadResult r = readFirstSheet(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kTooLarge);
}

TEST(WorkbookBounds, AZipBombIsRefused) {
    // A sheet part of 500 MB of blanks: refused by its size before it is unpacked, and when its headers
    // claim a few bytes, after the bound of what is unpacked.
    const QByteArray blanks(1 << 20, ' ');
    test::TempDir dir;
    for (qint64 declared : {qint64(-1), qint64(100)}) {
        const QString path =
            package(dir, "bomb.xlsx", {{"<worksheet><sheetData>"}, {blanks, 500}, {"</sheetData></worksheet>"}},
                    {}, declared);
        EXPECT_LT(QFileInfo(path).size(), 2 * 1024 * 1024);
        const SheetReadResult r = readFirstSheet(path);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        if (declared < 0) EXPECT_EQ(r.error, kTooLarge);
    }
}

TEST(WorkbookBounds, AnXlsxDimensionThatLiesIsIgnored) {
    test::TempDir dir;
    const SheetReadResult r = readFirstSheet(
        package(dir, "dim.xlsx", sheetOf(R"(<row r="3"><c r="C3"><v>7</v></c></row>)", R"(<dimension ref="A1:XFD1048576"/>)")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sheet.text(3, 3), QStringLiteral("7"));
    EXPECT_EQ(r.sheet.rowCount(), 3);
}

TEST(WorkbookBounds, ImportsRefuseASheetWhoseTableWouldBeHuge) {
    // 16,384 header cells and 300 names below: the filled cells are few, their table is not.
    SheetData sheet;
    sheet.setText(1, 1, QStringLiteral("id(此项不要修改)"));
    sheet.setText(1, 2, QStringLiteral("姓名"));
    sheet.setText(1, 3, QStringLiteral("年级"));
    for (int c = 4; c <= 16384; ++c) sheet.setText(1, c, QStringLiteral("语文"));
    for (int r = 2; r <= 301; ++r) {
        sheet.setText(r, 1, QString::number(r - 1));
        sheet.setText(r, 2, QStringLiteral("张三"));
    }
    test::TaskFixture task;
    test::addTwoGradesThreeClasses(task);
    task.setItems({{QStringLiteral("语文"), 2, 1}});
    const QString tooLarge = QStringLiteral("表格太大（301行、16384列）");

    ScriptedPrompts prompts;
    const StudentSheetCheck students = checkStudentSheet(sheet, task.db(), StudentImportMode::Reimport, prompts);
    EXPECT_FALSE(students.ok);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(tooLarge)) << prompts.shown[0].toStdString();

    prompts.shown.clear();
    const BatchCheck batch = checkBatchSheet(sheet, task.db(), prompts);
    EXPECT_FALSE(batch.ok);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(tooLarge)) << prompts.shown[0].toStdString();

    // The same headers over one row: 16,382 equal items, their pairs listed only in part.
    SheetData header;
    for (int c = 1; c <= 16384; ++c) header.setText(1, c, sheet.text(1, c + 1 > 16384 ? 1 : c + 1));
    header.setText(2, 1, QStringLiteral("张三"));
    header.setText(2, 2, QStringLiteral("初一"));
    prompts.shown.clear();
    const StudentSheetCheck dup = checkStudentSheet(header, task.db(), StudentImportMode::Reimport, prompts);
    EXPECT_FALSE(dup.ok);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("excel表格存在重复的信息项\n 第3、4列“语文”重复")));
    EXPECT_LT(prompts.shown[0].size(), 2000);
}
