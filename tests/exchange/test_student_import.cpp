// Student sheets: headers, preset columns, item typing, checks and messages, re-import and append.
#include <gtest/gtest.h>

#include "support/SheetTestSupport.h"
#include "common/ScriptedPrompts.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"
#include "support/TaskFixture.h"

namespace qhfb {
namespace {

using test::S;
using test::sheetOf;

// A task with grades 初一 (classes 1班, 2班) and 初二 (class 1班).
struct Task : test::TaskFixture {
    // A fresh task with the two grades and three classes, and with no items or students set here.
    Task() { test::addTwoGradesThreeClasses(*this); }
    // Each item as Fid:FName:FMode:R in Fid order, so the tests can compare the whole item table
    // at once.
    QString items() {
        return db()
            .scalar(S("select group_concat(Fid||':'||FName||':'||FMode||':'||R, ' ') from "
                      "(select * from F order by Fid)"))
            .toString();
    }
    // A stu column's values in stuId order, with null shown as ∅. The name is quoted because item
    // columns are named by their Chinese headers.
    QString column(const QString& name) {
        QStringList out;
        for (Query q = db().query(S("select %1 from stu order by stuId").arg(quoteId(name))); q.next();)
            out << (q.isNull(0) ? S("∅") : q.text(0));
        return out.join(QLatin1Char(','));
    }
};

// 学生姓名 is read as 姓名, 男生 is read as 男, and the full-width ８５。５ is read as 85.5. 班级 and 不分到 act as
// preset columns, not items.
TEST(StudentImport, ReimportStoresItemsValuesAndPresets) {
    Task task;
    const SheetData sheet = sheetOf({
        {S("学生姓名"), S("年级"), S("性别"), S("备注"), S("数学"), S("语文"), S("班级"), S("不分到")},
        {S("张三"), S("初一"), S("男生"), S("住校"), S("８５。５"), S("0"), S("2班"), S("")},
        {S("李四"), S("初一"), S("女"), S(""), S("85.55"), S(""), S(""), S("1班")},
        {S("王五"), S("初二"), S("男"), S(""), S("优"), S("-5"), S("9班"), S("")},
        {S("赵六"), S("初一"), S("女"), S(""), S("100"), S("99.99"), S("1班"), S("2班")},
    });
    ScriptedPrompts prompts;
    const StudentSheetCheck check = checkStudentSheet(sheet, task.db(), StudentImportMode::Append, prompts);
    ASSERT_TRUE(check.ok) << check.messages.join(S("\n")).toStdString();
    EXPECT_EQ(check.mode, StudentImportMode::Reimport);  // a first import is always a re-import
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(check.messages, (QStringList{S("第3位学生“王五”的“数学”填“优”不是纯数字。"),
                                           S("第3位学生“王五”预分班级名不存在"),
                                           S("第4位学生“赵六”已预分至“1班”，不分到“2班”忽略")}));
    EXPECT_EQ(check.items, (QStringList{S("姓名"), S("年级"), S("性别"), S("备注"), S("数学"), S("语文"),
                                        S("班级"), S("不分到")}));
    // The preview starts with a serial number and shows the read values, such as 男 and 85.5.
    EXPECT_EQ(check.preview.rows[0], (QStringList{S("1"), S("张三"), S("初一"), S("男"), S("住校"), S("85.5"),
                                                  S("0"), S("2班"), S("")}));

    ASSERT_EQ(storeStudents(task.db(), check, prompts), 4);
    // Ranks follow the word list (性别, 语文 before 数学); 备注 does not affect the division.
    EXPECT_EQ(task.items(), S("1:姓名:0:0 2:年级:0:0 3:性别:1:1 4:备注:3:9999 5:数学:2:3 6:语文:2:2"));
    EXPECT_EQ(task.db().columnNames(S("stu")),
              (QStringList{S("stuId"), S("姓名"), S("年级"), S("性别"), S("备注"), S("数学"), S("语文"),
                           S("banId"), S("state"), S("orderId")}));
    EXPECT_EQ(task.column(S("stuId")), S("1,2,3,4"));
    EXPECT_EQ(task.column(S("性别")), S("男,女,男,女"));
    EXPECT_EQ(task.column(S("备注")), S("住校,∅,∅,∅"));
    // Scores are stored times ten: 85.5 and 85.55 both become 855, and 100 becomes 1000. The
    // non-numeric 优 is stored as null.
    EXPECT_EQ(task.column(S("数学")), S("855,855,∅,1000"));
    // 0 stays 0, -5 becomes -50 and 99.99 becomes 999.
    EXPECT_EQ(task.column(S("语文")), S("0,∅,-50,999"));
    // The 班级 column only sets presets; no student is placed in a class.
    EXPECT_EQ(task.column(S("banId")), S("∅,∅,∅,∅"));
    // 张三 gets yufen 2 and 李四 gets bufen 1. 赵六 keeps only yufen 1, while 王五's unknown 9班 leaves no
    // row.
    EXPECT_EQ(task.db()
                  .scalar(S("select group_concat(stuId||':'||ifnull(yufen,'-')||':'||ifnull(bufen,'-'),' ') "
                            "from teshu"))
                  .toString(),
              S("1:2:- 2:-:1 4:1:-"));
}

// 甲's assignment to 2班, right of the exclusion, replaces the exclusion. 乙's unknown 9班 gives -1,
// and 乙's exclusion from 1班 stays.
TEST(StudentImport, PreAssignRightOfAnExclusionReplacesIt) {
    Task task;
    const SheetData sheet = sheetOf({{S("姓名"), S("年级"), S("不分到"), S("班级")},
                                     {S("甲"), S("初一"), S("1班"), S("2班")},
                                     {S("乙"), S("初一"), S("1班"), S("9班")}});
    ScriptedPrompts prompts;
    const StudentSheetCheck check = checkStudentSheet(sheet, task.db(), StudentImportMode::Reimport, prompts);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.presetClass, (std::vector<int>{2, -1}));
    EXPECT_EQ(check.messages.last(), S("第2位学生“乙”预分班级名不存在"));
    ASSERT_EQ(storeStudents(task.db(), check, prompts), 2);
    EXPECT_EQ(task.db()
                  .scalar(S("select group_concat(stuId||':'||ifnull(yufen,'-')||':'||ifnull(bufen,'-'),' ') "
                            "from teshu"))
                  .toString(),
              S("1:2:- 2:-:1"));
}

// A passing check shows no dialog; each header problem stops the check with one dialog.
TEST(StudentImport, HeaderProblemsStopTheCheck) {
    const QString noName = S("所选文件没有“姓名”的表头，请仔细检查导入的文件是否正确。");
    const struct {
        QStringList headers;
        QString shown;  // the message box, empty when the check passes
    } cases[] = {
        {{S("姓 名"), S("年级")}, {}},
        {{S("年级"), S("语文"), S(""), S("姓名")}, noName},  // a gap ends the header row
        {{S("学号"), S("班")}, S("所选文件没有“姓名”和“年级”的表头，请仔细检查导入的文件是否正确。")},
        {{S("姓名"), S("班级")}, S("所选文件没有“年级”的表头，请仔细检查导入的文件是否正确。")},
        {{S("姓名"), S("年级"), S("语文"), S("数学"), S("语文")},
         S("excel表格存在重复的信息项\n 第3、5列“语文”重复")},
        {{S("姓名"), S("年级"), QString(51, QChar(0x5B57))},
         S("表头“") + QString(51, QChar(0x5B57)) + S("”太长，是否录错？不要超过50个字。")},
    };
    for (const auto& c : cases) {
        Task task;
        QStringList row;
        for (const QString& h : c.headers)
            row << (h.contains(S("年级")) ? S("初一") : h.isEmpty() ? S("") : S("甲"));
        ScriptedPrompts prompts;
        const StudentSheetCheck check =
            checkStudentSheet(sheetOf({c.headers, row}), task.db(), StudentImportMode::Reimport, prompts);
        EXPECT_EQ(check.ok, c.shown.isEmpty()) << c.headers.join(S(",")).toStdString();
        EXPECT_EQ(prompts.shown, c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
    }
}

// 预分班级 at column 3 is not taken as a preset column. The assign and exclude columns are 4 (预设班) and
// 5 (不分班), both counted from 1.
TEST(StudentImport, PresetColumnsAndTypesByTheirHeaders) {
    Task task;
    ScriptedPrompts prompts;
    const SheetData sheet =
        sheetOf({{S("姓名"), S("年级"), S("预分班级"), S("预设班"), S("不分班"), S("理化"), S("分"),
                  S("性别（男/女）"), S("体育等级")},
                 {S("甲"), S("初一"), S("x"), S("1班"), S(""), S("1"), S("2"), S("男"), S("A")}});
    const StudentSheetCheck check = checkStudentSheet(sheet, task.db(), StudentImportMode::Reimport, prompts);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.assignCol, 4);
    EXPECT_EQ(check.excludeCol, 5);
    // Name and grade get 0 and the described columns 9, while 理化, 分 and 体育等级 are typed 2 and read
    // as numbers.
    EXPECT_EQ(check.types, (std::vector<int>{0, 0, 9, 9, 9, 2, 2, 9, 2}));
    // The look-alike 性别（男/女） does not count as the gender item, so the missing-gender warning
    // still appears.
    EXPECT_EQ(check.messages, (QStringList{S("没有“性别”一项，为免出现男女人数不平衡，建议加入性别。"),
                                           S("第1位学生“甲”的“体育等级”填“A”不是纯数字。")}));
    ASSERT_EQ(storeStudents(task.db(), check, prompts), 1);
    // A gender look-alike keeps its whole text as a description, in line with its column.
    EXPECT_EQ(task.items(),
              S("1:姓名:0:0 2:年级:0:0 3:预分班级:3:9999 4:理化:2:14 5:分:2:15 6:性别（男/女）:3:9999 "
                "7:体育等级:2:2"));
    EXPECT_EQ(task.column(S("性别（男/女）")), S("男"));
    EXPECT_EQ(task.column(S("体育等级")), S("∅"));  // "A" is not a number
    EXPECT_EQ(task.column(S("预分班级")), S("x"));
}

// The callback sees the proposed typing and may change it. Returning false cancels the check.
TEST(StudentImport, TypingDecisionOfTheCaller) {
    Task task;
    const SheetData sheet = sheetOf({{S("姓名"), S("年级"), S("性别"), S("语文"), S("评语")},
                                     {S("甲"), S("初一"), S("男"), S("ＡＢＣ 优秀"), S("很好")}});
    ScriptedPrompts prompts;
    const StudentSheetCheck cancelled =
        checkStudentSheet(sheet, task.db(), StudentImportMode::Reimport, prompts,
                          [](std::vector<ItemTyping>&) { return false; });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.messages.last(), S("已取消"));

    // Name and gender are not changeable, so setting gender to a score leaves it at mode 1.
    std::vector<ItemTyping> shown;
    const StudentSheetCheck check = checkStudentSheet(
        sheet, task.db(), StudentImportMode::Reimport, prompts, [&](std::vector<ItemTyping>& items) {
            shown = items;
            items[3].type = kImportLevel;  // 语文 as 等次
            items[4].type = kImportLevel;  // 评语 counted
            items[2].type = kImportScore;  // the gender item cannot change
            return true;
        });
    ASSERT_TRUE(check.ok);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_FALSE(shown[0].changeable);
    EXPECT_FALSE(shown[2].changeable);
    EXPECT_TRUE(shown[3].changeable);
    ASSERT_EQ(storeStudents(task.db(), check, prompts), 1);
    EXPECT_EQ(task.items(), S("1:姓名:0:0 2:年级:0:0 3:性别:1:1 4:语文:3:2 5:评语:3:9"));
    // 语文 taken as a level becomes a text(5) column. The space in ＡＢＣ 优秀 is dropped, leaving five
    // characters.
    EXPECT_EQ(task.db().scalar(S("select type from pragma_table_info('stu') where name='语文'")).toString(),
              S("text(5)"));
    EXPECT_EQ(task.column(S("语文")), S("ＡＢＣ优秀"));
}

// The check stops at the first bad row, the third counting the header, so 丙's 初九 is never
// reported.
TEST(StudentImport, GradeCheckReportsTheFirstBadRow) {
    const struct {
        QString grade;
        QString message;
    } cases[] = {
        {S("初三"),
         S("检查数据至第3行“乙”时，发现年级名称与系统不对应，系统中并没有年级“初三”，请填正确后再导入。")},
        {S(""), S("检查数据至第3行“乙”时，表格中的年级未填，请填正确后再导入。")},
        {S("初 一"),
         S("检查数据至第3行“乙”时，发现年级名称与系统不对应，系统中并没有年级“初 一”，请填正确后再导入。")},
    };
    for (const auto& c : cases) {
        Task task;
        ScriptedPrompts prompts;
        const StudentSheetCheck check = checkStudentSheet(
            sheetOf({{S("姓名"), S("年级")}, {S("甲"), S("初一")}, {S("乙"), c.grade}, {S("丙"), S("初九")}}),
            task.db(), StudentImportMode::Reimport, prompts);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(prompts.shown, QStringList{c.message});
        EXPECT_EQ(check.messages, QStringList{c.message});
    }
}

// A cell over 50 characters stops the check with a dialog and adds nothing to messages.
TEST(StudentImport, OverlongCellStopsTheCheck) {
    Task task;
    ScriptedPrompts prompts;
    const QString longText(51, QChar(0x957F));
    const StudentSheetCheck check =
        checkStudentSheet(sheetOf({{S("姓名"), S("年级"), S("备注")}, {S("甲"), S("初一"), longText}}),
                          task.db(), StudentImportMode::Reimport, prompts);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(prompts.shown, QStringList{S("第1位学生第3列“") + longText + S("”字太多了，请对正！")});
    EXPECT_TRUE(check.messages.isEmpty());
}

// The old task has two items, one student preset to class 1 and one together group.
TEST(StudentImport, ReimportReplacesEverythingButKeepsTheTaskWhenTheTableCannotBeMade) {
    Task task;
    task.setItems({{S("性别"), 1, 1}, {S("语文"), 2, 2}});
    const int old = task.addStudent(S("旧生"), S("初一"), {S("男"), 900}, 1);
    task.db().exec(S("insert into teshu(stuId,yufen) values(?,1)"), {old});
    task.db().exec(S("insert into tong(z,tong,butong) values(1,?,0)"), {old});
    task.store().refreshFacts();

    ScriptedPrompts prompts;
    // The check passes, but the header State is refused when the table is made. SQLite column
    // names ignore case, so it clashes with stu's state column.
    const StudentSheetCheck bad =
        checkStudentSheet(sheetOf({{S("姓名"), S("年级"), S("State")}, {S("甲"), S("初一"), S("1")}}),
                          task.db(), StudentImportMode::Reimport, prompts);
    ASSERT_TRUE(bad.ok);
    // On -1, the old items, student and the two preset rows all remain.
    EXPECT_EQ(storeStudents(task.db(), bad, prompts), -1);
    EXPECT_EQ(prompts.shown, QStringList{kBadHeaderForTable});
    EXPECT_EQ(task.items(), S("1:姓名:0:0 2:年级:0:0 3:性别:1:1 4:语文:2:2"));
    EXPECT_EQ(task.column(S("姓名")), S("旧生"));
    EXPECT_EQ(task.db().scalarInt(S("select count(*) from teshu")) +
                  task.db().scalarInt(S("select count(*) from tong")),
              2);

    const StudentSheetCheck good =
        checkStudentSheet(sheetOf({{S("姓名"), S("年级")}, {S("甲"), S("初一")}, {S("甲"), S("初一")}}),
                          task.db(), StudentImportMode::Reimport, prompts);
    // A successful re-import replaces the items and students and clears teshu and tong.
    ASSERT_EQ(storeStudents(task.db(), good, prompts), 2);
    EXPECT_EQ(task.items(), S("1:姓名:0:0 2:年级:0:0"));
    EXPECT_EQ(task.column(S("stuId")), S("1,2"));  // same name and grade: two students
    EXPECT_EQ(task.db().scalarInt(S("select count(*) from teshu")) +
                  task.db().scalarInt(S("select count(*) from tong")),
              0);
}

// An appended sheet may only use existing item names, in any order, and each column takes the
// stored item's type.
TEST(StudentImport, AppendChecksColumnsAndReadsThemAsTheExistingItems) {
    Task task;
    task.setItems({{S("性别"), 1, 1}, {S("语文"), 2, 2}, {S("等级"), 3, 3}, {S("语文评语"), 3, 9999}});
    task.addStudent(S("旧生"), S("初一"), {S("男"), 900, S("A"), S("好")});
    task.store().refreshFacts();

    ScriptedPrompts prompts;
    const StudentSheetCheck unknown = checkStudentSheet(
        sheetOf({{S("姓名"), S("年级"), S("语文"), S("数学")}, {S("甲"), S("初一"), S("1"), S("2")}}),
        task.db(), StudentImportMode::Append, prompts);
    EXPECT_FALSE(unknown.ok);
    // The unknown column is named with its 1-based position.
    EXPECT_EQ(prompts.shown, QStringList{S("导入表格第“4”列“数学”信息项在原有数据中不存在。")});

    prompts.shown.clear();
    const StudentSheetCheck check = checkStudentSheet(
        sheetOf({{S("年级"), S("姓名"), S("语文评语"), S("等级"), S("语文"), S("不分到")},
                 {S("初一"), S("新生"), S("非常认真的学生"), S("ＡＢＣＤＥＦ"), S("88.8"), S("2班")}}),
        task.db(), StudentImportMode::Append, prompts);
    ASSERT_TRUE(check.ok) << check.messages.join(S("\n")).toStdString();
    EXPECT_EQ(check.messages, QStringList{S("没有“性别”一项，为免出现男女人数不平衡，建议加入性别。")});
    ASSERT_EQ(storeStudents(task.db(), check, prompts), 1);
    // The new student gets id 2, and the missing 性别 is left null.
    EXPECT_EQ(task.column(S("stuId")), S("1,2"));
    EXPECT_EQ(task.column(S("性别")), S("男,∅"));
    // 88.8 is stored times ten as 888, like the existing 900.
    EXPECT_EQ(task.column(S("语文")), S("900,888"));
    // ＡＢＣＤＥＦ is cut to five characters for the level item 等级, while the 9999-ranked 语文评语 keeps its
    // whole text.
    EXPECT_EQ(task.column(S("等级")), S("A,ＡＢＣＤＥ"));
    EXPECT_EQ(task.column(S("语文评语")), S("好,非常认真的学生"));
    // The 不分到 column gives the new student bufen 2; the item table stays as it was.
    EXPECT_EQ(task.db().scalar(S("select stuId||':'||bufen from teshu")).toString(), S("2:2"));
    EXPECT_EQ(task.items(), S("1:姓名:0:0 2:年级:0:0 3:性别:1:1 4:语文:2:2 5:等级:3:3 6:语文评语:3:9999"));
}

// A task with no classes is refused with kNeedClassesFirst. Adding a class named 未命名班级 brings the
// refusal kUnnamedNodes.
TEST(StudentImport, RefusedBeforeTheWindowOpens) {
    test::TaskFixture empty;
    ScriptedPrompts prompts;
    EXPECT_FALSE(studentImportAllowed(empty.db(), prompts));
    Task task;
    EXPECT_TRUE(studentImportAllowed(task.db(), prompts));
    task.addClass(2, S("未命名班级"));
    EXPECT_FALSE(studentImportAllowed(task.db(), prompts));
    EXPECT_EQ(prompts.shown, (QStringList{kNeedClassesFirst, kUnnamedNodes}));
}

}  // namespace
}  // namespace qhfb
