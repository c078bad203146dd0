// Class sheets: header search, cuts and their messages, grade refusal, ids after the largest ones.
#include <gtest/gtest.h>

#include "support/SheetTestSupport.h"
#include "common/ScriptedPrompts.h"
#include "exchange/ClassImport.h"
#include "exchange/Workbook.h"
#include "support/TaskFixture.h"

namespace qhfb {
namespace {

using test::S;
using test::sheetOf;

// One row of the ban table as the tests compare it; the defaulted == lets EXPECT_EQ compare whole
// vectors of rows at once.
struct ClassRow {
    int banid, jiid;
    QString name;
    int stuNum;
    bool operator==(const ClassRow&) const = default;
};

// Reads every class ordered by banid, so the result lines up with expected vectors written in id
// order.
std::vector<ClassRow> classes(Database& db) {
    std::vector<ClassRow> rows;
    for (Query q = db.query(QStringLiteral("select banid,jiid,banName,stuNum from ban order by banid"));
         q.next();)
        rows.push_back({q.intValue(0), q.intValue(1), q.text(2), q.intValue(3)});
    return rows;
}

// The fixture holds grade 1 (初一) with class 1 and grade 2 with no class, so the new grades must
// get ids 3 and 4 and the new classes must start at banid 2.
TEST(ClassImport, StoresNewGradesAndClassesAfterTheLargestIds) {
    test::TaskFixture task;
    task.addGrade(QStringLiteral("初一"));
    task.addClass(1, QStringLiteral("1班"));
    task.addGrade(QStringLiteral("空年级"));  // a grade without classes still owns its id
    // The headers carry an extra column (序号) and a space inside 年 级. Row 2 spells the grade 高 一
    // yet lands in 高一, has a 12-character name and a count written in words. Row 3 leaves the
    // count empty. Row 4 repeats class 101 of 高一 and gives a full-width count.
    const SheetData sheet = sheetOf({
        {QStringLiteral("序号"), QStringLiteral("年 级"), QStringLiteral("班级名称"),
         QStringLiteral("预设人数")},
        {QStringLiteral("1"), QStringLiteral("高一"), QStringLiteral("101"), QStringLiteral("45")},
        {QStringLiteral("2"), QStringLiteral("高 一"), QStringLiteral("一二三四五六七八九十甲乙"),
         QStringLiteral("四十")},
        {QStringLiteral("3"), QStringLiteral("高二"), QStringLiteral("201"), QString()},
        {QStringLiteral("4"), QStringLiteral("高一"), QStringLiteral("101"), QStringLiteral("４２")},
    });
    ScriptedPrompts prompts;
    const ClassSheetCheck check = checkClassSheet(sheet, task.db(), prompts);
    // Row problems are only collected in messages; no prompt is shown, unlike the missing-header
    // case.
    EXPECT_TRUE(prompts.shown.isEmpty());
    ASSERT_TRUE(check.importable);
    EXPECT_EQ(check.messages,
              (QStringList{QStringLiteral("第2个班的班名太长，只截取前10个字。"),
                           QStringLiteral("第2个班的预设人数不是数字。如果不预设，留空就行。")}));
    // Each grade is listed once in order of first appearance; 高 一 merges into 高一 instead of adding
    // a third grade.
    EXPECT_EQ(check.grades, (QStringList{QStringLiteral("高一"), QStringLiteral("高二")}));
    ASSERT_EQ(check.preview.rows.size(), 4u);
    // The preview keeps the cells as read, so the empty count stays empty rather than becoming 0.
    EXPECT_EQ(check.preview.rows[2],
              (QStringList{QStringLiteral("3"), QStringLiteral("高二"), QStringLiteral("201"), QString()}));

    ASSERT_TRUE(storeClasses(task.db(), check));
    // 高一 and 高二 get ids 3 and 4, after the largest existing id 2, even though grade 2 has no
    // class.
    EXPECT_EQ(task.db().scalar(QStringLiteral("select group_concat(jiid||jiName) from ji")).toString(),
              QStringLiteral("1初一,2空年级,3高一,4高二"));
    // The 12-character name is cut to its first 10 characters. The counts in words and the empty
    // count are stored as 0, and ４２ as 42. The repeated 101 becomes a separate class 5 instead of
    // being merged.
    const std::vector<ClassRow> expected = {{1, 1, QStringLiteral("1班"), 0},
                                            {2, 3, QStringLiteral("101"), 45},
                                            {3, 3, QStringLiteral("一二三四五六七八九十"), 0},
                                            {4, 4, QStringLiteral("201"), 0},
                                            {5, 3, QStringLiteral("101"), 42}};
    EXPECT_EQ(classes(task.db()), expected);
}

// Each header set lacks the grade header, the class header or both; the third set also has an
// empty header cell between its two names.
TEST(ClassImport, MissingHeadersStopTheCheck) {
    const struct {
        QStringList headers;
        QString message;
    } cases[] = {
        {{QStringLiteral("名称"), QStringLiteral("人数")},
         QStringLiteral("所选文件没有“年级”和“班级”的表头，请仔细检查导入的文件是否正确。")},
        {{QStringLiteral("班级")},
         QStringLiteral("所选文件没有“年级”的表头，请仔细检查导入的文件是否正确。")},
        {{QStringLiteral("年级"), QString(), QStringLiteral("人数")},
         QStringLiteral("所选文件没有“班级”的表头，请仔细检查导入的文件是否正确。")},
    };
    test::TaskFixture task;
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        const ClassSheetCheck check = checkClassSheet(
            sheetOf({c.headers, {QStringLiteral("x"), QStringLiteral("y")}}), task.db(), prompts);
        // A missing header ends the check with one prompt and no row messages.
        EXPECT_FALSE(check.importable);
        EXPECT_TRUE(check.messages.isEmpty());
        EXPECT_EQ(prompts.shown, QStringList{c.message});
    }
    // The search ends at column 20: a grade header in column 21 does not count.
    SheetData wide;
    wide.setText(1, 1, QStringLiteral("班级"));
    // The class header is found in column 1, but the grade header sits past the searched columns,
    // so the prompt is the grade-missing one from cases[1].
    wide.setText(1, 21, QStringLiteral("年级"));
    ScriptedPrompts prompts;
    EXPECT_FALSE(checkClassSheet(wide, task.db(), prompts).importable);
    EXPECT_EQ(prompts.shown, QStringList{cases[1].message});
}

// 初二 is new, the second row has no grade and 初一 already exists. Both problems are reported, and
// either one alone makes the sheet not importable.
TEST(ClassImport, RefusesKnownGradesAndRowsWithoutGrade) {
    test::TaskFixture task;
    task.addGrade(QStringLiteral("初一"));
    const SheetData sheet = sheetOf({{QStringLiteral("年级"), QStringLiteral("班级")},
                                     {QStringLiteral("初二"), QStringLiteral("1班")},
                                     {QString(), QStringLiteral("2班")},
                                     {QStringLiteral("初一"), QStringLiteral("3班")}});
    ScriptedPrompts prompts;
    const ClassSheetCheck check = checkClassSheet(sheet, task.db(), prompts);
    EXPECT_FALSE(check.importable);
    // The row number in the message counts data rows, so the empty-grade row is the 2nd class; the
    // known-grade message names the grade instead of a row.
    EXPECT_EQ(check.messages,
              (QStringList{
                  QStringLiteral("第2个班没有填年级，无法导入"),
                  QStringLiteral(
                      "导入文件中的年级“初一”已存在，不要重复导入。若需改动，退回主界面左下方有相应功能键可"
                      "手工修改。")}));
    EXPECT_EQ(check.preview.rows.size(), 3u);  // every row still previewed
    // The missing grade is previewed as an empty cell.
    EXPECT_EQ(check.preview.rows[1][1], QString());
    // storeClasses refuses a check that is not importable and adds nothing, so ji still holds only
    // 初一.
    EXPECT_FALSE(storeClasses(task.db(), check));
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from ji")), 1);
}

// A sheet with only its header row is importable and stores no class.
TEST(ClassImport, HeadersWithoutRowsAddNothing) {
    test::TaskFixture task;
    ScriptedPrompts prompts;
    const ClassSheetCheck check =
        checkClassSheet(sheetOf({{QStringLiteral("年级"), QStringLiteral("班级")}}), task.db(), prompts);
    EXPECT_TRUE(check.importable);
    EXPECT_TRUE(check.preview.rows.empty());
    EXPECT_TRUE(storeClasses(task.db(), check));
    EXPECT_EQ(task.db().scalarInt(QStringLiteral("select count(*) from ban")), 0);
}

}  // namespace
}  // namespace qhfb
