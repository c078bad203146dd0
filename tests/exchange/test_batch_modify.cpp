// Batch modification: the template, every cell check, the comparison with the task and the write.
#include <gtest/gtest.h>

#include "common/ScriptedPrompts.h"
#include "exchange/BatchModify.h"
#include "exchange/Workbook.h"
#include "support/SheetTestSupport.h"
#include "support/TaskFixture.h"
#include "taskstore/Database.h"

namespace qhfb {
namespace {

using test::S;
using test::sheetOf;

// Grades 初一 (1班 = 1, 2班 = 2) and 初二 (1班 = 3); four students, the fourth deleted.
struct Task : test::TaskFixture {
    // Ids follow insertion order, 1 to 4, and 赵六 is placed in class 2. Scores are stored in
    // tenths, so 855 reads as 85.5.
    Task() {
        test::addTwoGradesThreeClasses(*this);
        setItems({{S("性别"), 1, 1}, {S("语文"), 2, 2}, {S("数学"), 2, 3}, {S("评语"), 3, 9999}});
        addStudent(S("张三"), S("初一"), {S("男"), 855, 900, S("好")}, 1);
        addStudent(S("李四"), S("初一"), {S("女"), QVariant(), 700}, 0);
        addStudent(S("王五"), S("初二"), {S("男"), 600, 600}, 3);
        addStudent(S("赵六"), S("初一"), {S("女"), 853}, 2, 1);
    }
    // Gives name, grade, 语文, 数学 and banId of one student joined by commas, with a null cell shown
    // as ∅, so a test can compare a whole row at once.
    QString row(int id) {
        Query q = db().query(S("select 姓名,年级,语文,数学,banId from stu where stuId=?"), {id});
        q.next();
        QStringList out;
        for (int i = 0; i < 5; ++i) out << (q.isNull(i) ? S("∅") : q.text(i));
        return out.join(QLatin1Char(','));
    }
};

TEST(BatchModify, ScoreTextsAsTenths) {
    const struct {
        const char* text;
        // truncated and halfEven are what scoreTenths gives under each rounding mode; an empty
        // value means the text is not taken as a score.
        std::optional<int> truncated, halfEven;
    } cases[] = {
        {"85.5", 855, 855},      {"85.55", 855, 856},    {"85.25", 852, 852}, {"85.75", 857, 858},
        {"85.250001", 852, 853}, {"-85.25", -852, -852}, {"-5", -50, -50},    {"0.05", 0, 0},
        {"0.15", 1, 2},          {".5", 5, 5},           {"+7.", 70, 70},     {"1e2", 1000, 1000},
        {"abc", {}, {}},         {"", {}, {}},           {".", {}, {}},       {"1,000", {}, {}},
        {"99999999999", {}, {}},
    };
    // Half-even sends an exact half to the even tenth: 85.55 is 855.5 tenths and becomes 856,
    // 85.25 stays 852, and 0.15 becomes 2. 85.250001 is past the half and becomes 853, while
    // truncation gives 855, 852, 1 and 852.
    for (const auto& c : cases) {
        EXPECT_EQ(scoreTenths(S(c.text), TenthsRounding::Truncate), c.truncated) << c.text;
        EXPECT_EQ(scoreTenths(S(c.text), TenthsRounding::HalfEven), c.halfEven) << c.text;
    }
}

TEST(BatchModify, TemplateHoldsTheTickedEntriesInListOrder) {
    Task task;
    EXPECT_EQ(templateEntries(task.db()),
              (QStringList{S("姓名"), S("年级"), S("性别"), S("语文"), S("数学"), S("评语"), S("班级")}));
    // The template takes 年级 and the asked entries in list order, not the order passed, so 语文 comes
    // before 班级. Cells empty for a student, such as 李四's null 语文 and absent class, are not
    // written, and student 4 still gets a row.
    const WorkbookBuilder book = buildTemplate(task.db(), {S("班级"), S("语文")});
    QStringList cells;
    for (const WorkbookBuilder::Cell& c : book.cells())
        cells << QStringLiteral("%1,%2=%3")
                     .arg(c.row)
                     .arg(c.col)
                     .arg(c.isNumber ? QString::number(c.number) : c.text);
    EXPECT_EQ(cells, (QStringList{S("1,1=id(此项不要修改)"), S("1,2=年级"), S("1,3=语文"), S("1,4=班级"),
                                  S("2,1=1"), S("2,2=初一"), S("2,3=85.5"), S("2,4=1班"), S("3,1=2"),
                                  S("3,2=初一"), S("4,1=3"), S("4,2=初二"), S("4,3=60"), S("4,4=1班"),
                                  S("5,1=4"), S("5,2=初一"), S("5,3=85.3"), S("5,4=2班")}));
    ASSERT_EQ(book.fills().size(), 1u);
    const WorkbookBuilder::Fill f = book.fills()[0];
    // One fill covers the id column from the title row to the last student row, rows 1 to 5.
    EXPECT_EQ(QList<int>({f.row1, f.col1, f.row2, f.col2}), QList<int>({1, 1, 5, 1}));
    EXPECT_EQ(f.colorBgr, 0x00C2C2C2u);

    ScriptedPrompts prompts;
    // With nothing ticked, no file is asked for: the path is empty and the only prompt shown is
    // the notice.
    EXPECT_TRUE(writeTemplate(task.db(), {}, prompts).isEmpty());
    prompts.fileNames.push_back(task.dir() + S("/表模"));
    // The scripted file name has no extension, and the returned path has .xls added.
    const QString path =
        writeTemplate(task.db(), {S("数学")}, prompts, QDateTime(QDate(2024, 3, 5), QTime(8, 7)));
    EXPECT_EQ(path, task.dir() + S("/表模.xls"));
    EXPECT_EQ(prompts.shown, QStringList{S("未选择要修改的信息项。")});
}

TEST(BatchModify, ScoreIdAndNameCellsAreCheckedAndCompared) {
    Task task;
    // Input is normalised: full-width ８５ reads as 85 and the ideographic full stop in 85。5 as a
    // point. An empty 姓名 cell leaves the name unchanged.
    const SheetData sheet = sheetOf({
        {kTemplateIdTitle, S("姓名"), S("语文"), S("数学")},
        {S("1"), S(""), S("８５"), S("85.25")},
        {S("2"), S("李四改"), S("85。5"), S("85.75")},
        {S("3"), S("王五"), S("abc"), S("")},
        {S("0"), S("x"), S("1"), S("1")},
        {S("12a"), S("x"), S("1"), S("1")},
        {S("99"), S("x"), S("1"), S("1")},
        {S("4"), S("赵六"), S("85.3"), S("")},
    });
    ScriptedPrompts prompts;
    const BatchCheck check = checkBatchSheet(sheet, task.db(), prompts);
    ASSERT_TRUE(check.ok);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(check.grid.titles, (QStringList{S("ID"), S("姓名"), S("语文"), S("数学")}));
    // Error rows come first, then the changed rows. Id 3 appears in both: its abc cell is an error
    // and its empty 数学 is shown as 清空. Scores are rounded half-even to one decimal, so 85.75 shows
    // as 85.8. 赵六 (id 4) matches the task and is not listed, and the last row counts the seven
    // data rows.
    const std::vector<QStringList> grid = {
        {S("3"), S(""), S("错:abc不是数字"), S("")}, {S("错:0无此ID"), S(""), S(""), S("")},
        {S("错:12a不是ID"), S(""), S(""), S("")},    {S("错:99无此ID"), S(""), S(""), S("")},
        {S("1"), S(""), S("85"), S("85.2")},         {S("2"), S("李四改"), S("85.5"), S("85.8")},
        {S("3"), S(""), S(""), S("清空")},           {S("共7条数据"), S(""), S(""), S("")},
    };
    EXPECT_EQ(check.grid.rows, grid);
    EXPECT_EQ(check.errorLabel, S("4人"));
    EXPECT_EQ(check.changeLabel, S("3人"));
    EXPECT_EQ(check.okCaption, S("确认导入(修改3人)"));
    EXPECT_TRUE(check.okEnabled);

    // Three students change. 王五 keeps 600 because the refused 语文 cell is skipped, while his 数学 is
    // cleared to null.
    EXPECT_EQ(applyBatch(task.db(), check, prompts), 3);
    EXPECT_EQ(prompts.shown, QStringList{S("导入完成，修改了3位学生数据")});
    EXPECT_EQ(task.row(1), S("张三,初一,850,852,1"));
    EXPECT_EQ(task.row(2), S("李四改,初一,855,858,0"));
    EXPECT_EQ(task.row(3), S("王五,初二,600,∅,3"));
    EXPECT_EQ(task.row(4), S("赵六,初一,853,∅,2"));
}

TEST(BatchModify, TextsFollowTheStudentImportsLengthsAndGenderRule) {
    const QString fifty = QString(50, QChar(0x5B57));  // 字 fifty times: fits text(50)
    // A 性别 text becomes 女 whether it is followed by a space or by more characters. A 等次 text keeps
    // its first five characters, with an inner full-width space removed. A text past fifty
    // characters is shown as an error and leaves the stored value as it was.
    const struct {
        QString header, typed, shown, stored;  // shown in the result grid; stored after confirming
    } cases[] = {
        {S("性别"), S("女 "), S("女"), S("女")},
        {S("性别"), S("女性别"), S("女"), S("女")},
        {S("等次"), S("优秀优秀优秀"), S("优秀优秀优"), S("优秀优秀优")},
        {S("等次"), S("良　好"), S("良好"), S("良好")},
        {S("评语"), fifty, fifty, fifty},
        {S("评语"), fifty + S("多"), S("错:") + fifty + S("多字太多了，请对正！"), S("好")},
        {S("姓名"), fifty + S("多"), S("错:") + fifty + S("多字太多了，请对正！"), S("张三")},
    };
    // Each case starts from its own task, so a value stored by one case cannot feed the next.
    for (const auto& c : cases) {
        test::TaskFixture task;
        test::addTwoGradesThreeClasses(task);
        task.setItems({{S("性别"), 1, 1}, {S("等次"), 3, 2}, {S("评语"), 3, 9999}});
        task.addStudent(S("张三"), S("初一"), {S("男"), S("优"), S("好")}, 1);
        ScriptedPrompts prompts;
        const BatchCheck check =
            checkBatchSheet(sheetOf({{kTemplateIdTitle, c.header}, {S("1"), c.typed}}), task.db(), prompts);
        ASSERT_TRUE(check.ok);
        ASSERT_FALSE(check.grid.rows.empty());
        EXPECT_EQ(check.grid.rows[0], (QStringList{S("1"), c.shown})) << c.typed.toStdString();
        applyBatch(task.db(), check, prompts);
        EXPECT_EQ(task.db().scalar(S("select %1 from stu where stuId=1").arg(quoteId(c.header))).toString(),
                  c.stored)
            << c.typed.toStdString();
    }
}

TEST(BatchModify, ClassesAreCheckedAgainstTheGrade) {
    // A class must belong to the student's grade, new or old, and an empty class cell is an error
    // too. A valid grade and class move 王五 to 初一 2班 (id 2). A later row for the same id replaces
    // an earlier one, and an empty grade changes nothing. With two 班级 columns only the last is
    // applied, so 李四 takes 1班 although the first column names 9班.
    const struct {
        std::vector<QStringList> sheet;
        std::vector<QStringList> grid;  // without the total row
        QStringList rows;               // students 1..3 afterwards
    } cases[] = {
        {{{S("id"), S("班级")}, {S("1"), S("2班")}, {S("3"), S("2班")}, {S("2"), S("9班")}, {S("4"), S("")}},
         {{S("3"), S("错:2班 与年级不对应")},
          {S("2"), S("错:9班 不存在")},
          {S("4"), S("错: 与年级不对应")},
          {S("1"), S("2班")}},
         {S("张三,初一,855,900,2"), S("李四,初一,∅,700,0"), S("王五,初二,600,600,3")}},
        {{{S("id"), S("年级"), S("班级")}, {S("3"), S("初一"), S("2班")}, {S("1"), S("初三"), S("1班")}},
         {{S("1"), S("错:初三 不存在"), S("")}, {S("3"), S("初一"), S("2班")}},
         {S("张三,初一,855,900,1"), S("李四,初一,∅,700,0"), S("王五,初一,600,600,2")}},
        {{{S("id"), S("年级")}, {S("1"), S("初二")}, {S("1"), S("")}, {S("2"), S("初二")}},
         {{S("2"), S("初二")}},  // the later row of id 1 wins, and an empty grade changes nothing
         {S("张三,初一,855,900,1"), S("李四,初二,∅,700,0"), S("王五,初二,600,600,3")}},
        {{{S("id"), S("班级"), S("班级")}, {S("1"), S("1班"), S("2班")}, {S("2"), S("9班"), S("1班")}},
         {{S("2"), S("错:9班 不存在"), S("")},
          {S("1"), S(""), S("2班")},
          {S("2"), S(""), S("1班")}},  // the last 班级 column counts
         {S("张三,初一,855,900,2"), S("李四,初一,∅,700,1"), S("王五,初二,600,600,3")}},
    };
    for (const auto& c : cases) {
        Task task;
        ScriptedPrompts prompts;
        const BatchCheck check = checkBatchSheet(sheetOf(c.sheet), task.db(), prompts);
        ASSERT_TRUE(check.ok);
        std::vector<QStringList> grid = check.grid.rows;
        // The trailing total row is dropped before comparing.
        grid.pop_back();
        EXPECT_EQ(grid, c.grid);
        applyBatch(task.db(), check, prompts);
        EXPECT_EQ((QStringList{task.row(1), task.row(2), task.row(3)}), c.rows);
    }
}

// An empty sheet, an empty first title and a title matching no item are each refused with one
// prompt, and applying a refused check writes nothing.
TEST(BatchModify, RefusedSheets) {
    Task task;
    const struct {
        std::vector<QStringList> sheet;
        QString message;
    } cases[] = {
        {{}, S("无检测到表格有数据，请选择正确的表格导入")},
        {{{S(""), S("语文")}, {S("1"), S("1")}}, S("无检测到表格有数据，请选择正确的表格导入")},
        {{{S("id"), S("英语"), S("语文")}, {S("1"), S("1"), S("1")}},
         S("第2列信息项（英语）与系统原项目不对应，请检查！")},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        const BatchCheck check = checkBatchSheet(sheetOf(c.sheet), task.db(), prompts);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(prompts.shown, QStringList{c.message});
        EXPECT_EQ(applyBatch(task.db(), check, prompts), 0);
    }
}

TEST(BatchModify, UnchangedSheetFindsNoChange) {
    Task task;
    // Every entry the template offers, written and read back unchanged, must compare equal to the
    // task.
    const WorkbookBuilder book = buildTemplate(task.db(), templateEntries(task.db()));
    SheetData sheet;
    for (const WorkbookBuilder::Cell& c : book.cells())
        sheet.setText(c.row, c.col, c.isNumber ? QString::number(c.number) : c.text);
    ScriptedPrompts prompts;
    const BatchCheck check = checkBatchSheet(sheet, task.db(), prompts);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.okCaption, S("未发现有修改过的数据"));
    EXPECT_FALSE(check.okEnabled);
    EXPECT_EQ(check.changeLabel, S("未发现"));
    // Li Si has no class: the empty 班级 cell is an error, nothing else is.
    EXPECT_EQ(check.errorLabel, S("1人"));
    EXPECT_EQ(check.grid.rows.front(),
              (QStringList{S("2"), S(""), S(""), S(""), S(""), S(""), S(""), S("错: 与年级不对应")}));
}

TEST(BatchModify, IdsWithoutAStudentAreSkippedAndIdsBelowOneRefused) {
    Task task;
    // Id 3 now has no row, although ids 1, 2 and 4 do. Its sheet row is passed over without an
    // error, -2 is an error, and 85.5 for id 1 is no change.
    task.db().exec(S("delete from stu where stuId=3"));  // a gap below the highest id
    const SheetData sheet =
        sheetOf({{S("id"), S("语文")}, {S("3"), S("50")}, {S("-2"), S("1")}, {S("1"), S("85.5")}});
    ScriptedPrompts prompts;
    const BatchCheck check = checkBatchSheet(sheet, task.db(), prompts);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.grid.rows,
              (std::vector<QStringList>{{S("错:-2无此ID"), S("")}, {S("共3条数据"), S("")}}));
    EXPECT_EQ(check.okCaption, S("未发现有修改过的数据"));
    EXPECT_EQ(applyBatch(task.db(), check, prompts), 0);
    // No student was created or given 语文 50 from the row of the missing id.
    EXPECT_EQ(task.db().scalarInt(S("select count(*) from stu where 语文=500")), 0);
}

}  // namespace
}  // namespace qhfb
