// Preset sheets: checks, messages and storing of the six kinds, and the five exports.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "common/ScriptedPrompts.h"
#include "division/MoveJournal.h"
#include "exchange/PresetSheets.h"
#include "exchange/Workbook.h"
#include "support/SheetTestSupport.h"
#include "support/TaskFixture.h"

namespace qhfb {
namespace {

using test::S;
using test::sheetOf;

// Flattens a built workbook into one '|'-joined string per row, in ascending row order because
// rows are gathered in a std::map. Columns are 1-based, so each row list is padded with empty
// strings up to the cell's column before writing at col-1. A lone cell at column 3 gives "||text",
// and nothing follows the last written cell, so an unwritten fifth column leaves no trailing '|'.
QStringList rowsOf(const WorkbookBuilder& book) {
    std::map<int, QStringList> rows;
    for (const WorkbookBuilder::Cell& c : book.cells()) {
        QStringList& r = rows[c.row];
        while (r.size() < c.col) r << QString();
        r[c.col - 1] = c.text;
    }
    QStringList out;
    for (const auto& [row, cells] : rows) out << cells.join(QLatin1Char('|'));
    return out;
}

// Grades 初一 (1班 = 1, 2班 = 2) and 初二 (1班 = 3); students 1-7 and a deleted one (8).
struct Task : test::TaskFixture {
    // Class ids 1 and 2 are 初一's 1班 and 2班, and 3 is 初二's 1班. In the classes() order this gives
    // 1,2,0,1,2,3,3,1, with 王五 at 0 and shown by exports and undo as 未分班.
    Task() {
        test::addTwoGradesThreeClasses(*this);
        // With no items, the task holds only names and grades, so the sheets are matched by grade
        // and name alone.
        setItems({});
        addStudent(S("张三"), S("初一"), {}, 1);
        addStudent(S("李四"), S("初一"), {}, 2);
        addStudent(S("王五"), S("初一"), {}, 0);
        addStudent(S("同名"), S("初一"), {}, 1);
        addStudent(S("同名"), S("初一"), {}, 2);
        addStudent(S("赵六"), S("初二"), {}, 3);
        addStudent(S("孙七"), S("初二"), {}, 3);
        addStudent(S("退学"), S("初一"), {}, 1, 1);
    }
    // One space-separated entry per teshu row as stuId:yufen:bufen:nopai:changed, with '-' for
    // null, so the tests can compare presets and the moved flag as a single string.
    QString teshu() {
        return db()
            .scalar(
                S("select "
                  "group_concat(stuId||':'||ifnull(yufen,'-')||':'||ifnull(bufen,'-')||':'||ifnull(nopai,'-')"
                  "||':'||ifnull(changed,'-'),' ') from teshu"))
            .toString();
    }
    // One z:tong:butong entry per tong row.
    QString groups() {
        return db().scalar(S("select group_concat(z||':'||tong||':'||butong,' ') from tong")).toString();
    }
    // Each student's banId with null read as 0, in the row order SQLite returns for stu, deleted
    // student included.
    QString classes() { return db().scalar(S("select group_concat(ifnull(banId,0)) from stu")).toString(); }
};

// 张 三 matches 张三 despite the space, and the full-width １班 matches 初二's 1班. The ambiguous 同名 and
// the unknown and wrong-class rows are only reported, so matched is 2: 张三 and 赵六.
TEST(PresetSheets, RowSheetMatchesStudentsAndStoresPresets) {
    Task task;
    // Student 1 starts with an exclusion from 2班, which the assignment to 2班 must override.
    task.db().exec(S("insert into teshu(stuId,bufen) values(1,2)"));
    const SheetData sheet = sheetOf({{S("年级"), S("姓名"), S("预分班")},
                                     {S("初一"), S("张 三"), S("2班")},
                                     {S("初一"), S("同名"), S("1班")},
                                     {S("初一"), S("不存在"), S("1班")},
                                     {S("初一"), S("李四"), S("9班")},
                                     {S("初二"), S("赵六"), S("１班")},
                                     {S("初一"), S(""), S("1班")},
                                     {S("初一"), S("王五"), S("1班")}});
    ScriptedPrompts prompts;
    const PresetSheetCheck check = checkPresetSheet(sheet, task.db(), PresetKind::Assign, prompts);
    // Problems in the rows go only into messages; no dialog is raised, and the sheet stays
    // importable.
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(check.importable);
    EXPECT_EQ(check.matched, 2);
    EXPECT_EQ(
        check.messages,
        (QStringList{
            S("同名（年级：初一）存在同名同姓，请导入后在青禾分班中手工另外设置。"),
            S("第3位学生找不到，青禾分班数据中不存在初一 的不存在，请确保导入内容一字不差。"),
            S("第4位学生的班级填错，青禾分班数据中的初一 并没有班级名“9班”，请确保导入内容一字不差。")}));
    EXPECT_EQ(check.preview.titles, (QStringList{S("序号"), S("年级"), S("姓名"), S("预分班")}));
    // The empty name in the sixth data row ends reading, so the 王五 row after it is neither matched
    // nor reported.
    ASSERT_EQ(check.preview.rows.size(), 5u);  // the rows end at the first empty name
    EXPECT_EQ(check.preview.rows[0], (QStringList{S("1"), S("初一"), S("张三"), S("2班")}));

    // 6:3 is 赵六 preset to class 3, 初二's 1班; student 1 keeps yufen 2 with bufen reset to 0.
    ASSERT_TRUE(storePresets(task.db(), check));
    EXPECT_EQ(task.teshu(), S("1:2:0:-:- 6:3:-:-:-"));  // the exclusion from 2班 gave way
    // Storing the same sheet again leaves the same two rows, so a repeated import adds no
    // duplicates.
    ASSERT_TRUE(storePresets(task.db(), checkPresetSheet(sheet, task.db(), PresetKind::Assign, prompts)));
    EXPECT_EQ(task.teshu(), S("1:2:0:-:- 6:3:-:-:-"));

    // The same sheet read as exclusions turns each yufen into a bufen of the same class and sets
    // yufen to 0.
    const PresetSheetCheck exclude = checkPresetSheet(sheet, task.db(), PresetKind::Exclude, prompts);
    ASSERT_TRUE(storePresets(task.db(), exclude));
    EXPECT_EQ(task.teshu(), S("1:0:2:-:- 6:0:3:-:-"));
}

// Each refused sheet must yield importable false, and storePresets must then refuse to write
// anything.
TEST(PresetSheets, RowSheetRefusals) {
    const QString kind1Heading = S("第1列固定为年级，第2列固定为姓名，第3列固定为班，是必填的。");
    const QString gradeMissing =
        S("检查数据至第3行时发现年级名称与系统不对应，系统中并没有年级“初九”，请确保导入内容一字不差。");
    // messages is what the check returns, and shown is what reached a dialog. A sheet with only
    // headings reports 没有数据 without a dialog.
    const struct {
        PresetKind kind;
        std::vector<QStringList> sheet;
        QStringList messages;
        QStringList shown;
    } cases[] = {
        {PresetKind::Assign, {{S("年级"), S("姓名"), S("班")}}, {S("没有数据")}, {}},
        {PresetKind::Assign,
         {{S("年级"), S("名字"), S("班")}, {S("初一"), S("张三"), S("1班")}},
         {kind1Heading},
         {kind1Heading}},
        {PresetKind::HoldBack,
         {{S("年 级"), S("姓名")}, {S("初一"), S("张三")}},
         {S("第1列固定为年级，第2列固定为姓名，是必填的。")},
         {S("第1列固定为年级，第2列固定为姓名，是必填的。")}},
        {PresetKind::Move,
         {{S("年级"), S("姓名"), S("目标班")},
          {S("初一"), S("张三"), S("1班")},
          {S("初九"), S("李四"), S("1班")}},
         {gradeMissing},
         {gradeMissing}},
    };
    // A fresh task per case keeps one refusal from affecting the next.
    for (const auto& c : cases) {
        Task task;
        ScriptedPrompts prompts;
        const PresetSheetCheck check = checkPresetSheet(sheetOf(c.sheet), task.db(), c.kind, prompts);
        EXPECT_FALSE(check.importable);
        EXPECT_EQ(check.messages, c.messages);
        EXPECT_EQ(prompts.shown, c.shown);
        EXPECT_FALSE(storePresets(task.db(), check));
    }
}

// A hold-back sheet needs only grade and name. The stray third cell of 王五 is ignored without a
// message, and both students get nopai 1.
TEST(PresetSheets, HoldBackNeedsNoClassColumn) {
    Task task;
    ScriptedPrompts prompts;
    const PresetSheetCheck check = checkPresetSheet(
        sheetOf({{S("年级"), S("姓名")}, {S("初一"), S("王五"), S("乱填")}, {S("初二"), S("孙七")}}),
        task.db(), PresetKind::HoldBack, prompts);
    EXPECT_TRUE(check.messages.isEmpty());
    // Three titles: 序号, 年级 and 姓名.
    EXPECT_EQ(check.preview.titles.size(), 3);
    ASSERT_TRUE(storePresets(task.db(), check));
    EXPECT_EQ(task.teshu(), S("3:-:-:1:- 7:-:-:1:-"));
}

// The 25 extra 初二 students make a row wider than the 20 members a group keeps.
TEST(PresetSheets, GroupSheetKeepsGroupsOfTwoOrMore) {
    Task task;
    for (int i = 1; i <= 25; ++i) task.addStudent(S("学") + QString::number(i), S("初二"));
    QStringList wide{S("初二")};
    for (int i = 1; i <= 25; ++i) wide << S("学") + QString::number(i);
    // Group 2 loses 不存在, and group 4 loses the ambiguous 同名. Each is then left with one member, so
    // it is warned about and not stored.
    const SheetData sheet = sheetOf({{S("年级"), S("姓名1")},
                                     {S("初一"), S("张三"), S("李四"), S("王五")},
                                     {S("初一"), S("张三"), S("不存在")},
                                     wide,
                                     {S("初一"), S("同名"), S("张三")}});
    ScriptedPrompts prompts;
    const PresetSheetCheck check = checkPresetSheet(sheet, task.db(), PresetKind::Together, prompts);
    EXPECT_TRUE(check.importable);
    EXPECT_EQ(check.messages,
              (QStringList{S("第2组初一 的不存在不存在于青禾分班数据中，请确保导入内容一字不差。"),
                           S("第2组人数不满2人，建议填写正确后再导入。"),
                           S("同名（年级：初一）存在同名同姓，请导入后在青禾分班中手工另外设置。"),
                           S("第4组人数不满2人，建议填写正确后再导入。")}));
    // The 25-name row is cut to 20 members, so widest is 21 and the preview has 22 titles ending
    // at 姓名20.
    EXPECT_EQ(check.widest, 21);
    EXPECT_EQ(check.preview.titles.size(), 22);
    EXPECT_EQ(check.preview.titles.last(), S("姓名20"));
    // The preview keeps the names as typed, unmatched ones included, under a 第N组 label.
    EXPECT_EQ(check.preview.rows[1], (QStringList{S("第2组"), S("初一"), S("张三"), S("不存在")}));
    EXPECT_EQ(check.rows[2].members.size(), 20u);

    // Only groups of two or more are stored, renumbered from 1: sheet group 3 becomes z 2 with 20
    // members.
    ASSERT_TRUE(storePresets(task.db(), check));
    EXPECT_EQ(
        task.db()
            .scalar(S("select group_concat(z||':'||n,' ') from (select z,count(*) n from tong where tong>0 "
                      "and butong=0 group by z)"))
            .toString(),
        S("1:3 2:20"));
    // The apart groups are numbered after the stored together groups, as z 3 and 4, so their
    // members come to 3 + 20 = 23.
    const PresetSheetCheck apart = checkPresetSheet(sheet, task.db(), PresetKind::Apart, prompts);
    ASSERT_TRUE(storePresets(task.db(), apart));
    EXPECT_EQ(task.db().scalarInt(S("select count(*) from tong where butong>0 and z in (3,4)")), 23);
}

// The moves apply in sheet order, so a later row sees the classes left by earlier rows.
TEST(PresetSheets, ClassMovesRowByRow) {
    const SheetData sheet = sheetOf({{S("年级"), S("姓名"), S("目标班")},
                                     {S("初一"), S("王五"), S("2班")},
                                     {S("初一"), S("张三"), S("2班")},
                                     {S("初一"), S("李四"), S("1班")}});
    {
        Task task;
        ScriptedPrompts prompts;
        const PresetSheetCheck check = checkPresetSheet(sheet, task.db(), PresetKind::Move, prompts);
        // A cancelled move returns false and changes no class.
        EXPECT_FALSE(applyClassMoves(task.db(), check, MoveMode::Cancelled, prompts));
        EXPECT_EQ(task.classes(), S("1,2,0,1,2,3,3,1"));
        ASSERT_TRUE(applyClassMoves(task.db(), check, MoveMode::MoveOnly, prompts));
        // 王五 goes from 0 to 2, 张三 from 1 to 2 and 李四 from 2 to 1. Each moved student then gets
        // changed = 1.
        EXPECT_EQ(task.classes(), S("2,1,2,1,2,3,3,1"));
        EXPECT_EQ(task.teshu(), S("3:-:-:-:1 1:-:-:-:1 2:-:-:-:1"));
        EXPECT_EQ(prompts.shown, QStringList{S("导入完成（只调不换）")});
        // The whole batch is one step of the move journal.
        EXPECT_EQ(moves::undoPreview(task.db()),
                  S("撤销：王五 从 2班 回到 未分班；张三 从 2班 回到 1班；李四 从 1班 回到 2班"));
        // The undo returns one entry per move in the batch, three here, and it also removes the
        // changed flags.
        EXPECT_EQ(moves::undoLastStep(task.db(), prompts).size(), 3);
        EXPECT_EQ(task.classes(), S("1,2,0,1,2,3,3,1"));
        EXPECT_EQ(task.teshu(), S(""));
    }
    Task task;
    // Student 4, the first 同名 in 1班, gets nopai 1.
    task.db().exec(S("insert into teshu(stuId,nopai) values(4,1)"));  // a preset: never a partner
    ScriptedPrompts prompts;
    const PresetSheetCheck check = checkPresetSheet(sheet, task.db(), PresetKind::Move, prompts);
    QStringList calls;
    // The stub records the student, the from and to classes, and the ids flagged in notPartner
    // from index 1. It returns the partner id, or 0 for none.
    const PartnerSearch partner = [&](int s, int from, int to, const std::vector<char>& notPartner) {
        QString fixed;
        for (int i = 1; i < int(notPartner.size()); ++i)
            if (notPartner[i]) fixed += QString::number(i);
        calls << QStringLiteral("%1:%2>%3 fixed %4").arg(s).arg(from).arg(to).arg(fixed);
        return s == 1 ? 5 : 0;  // 张三 swaps with the second 同名 of 2班
    };
    ASSERT_TRUE(applyClassMoves(task.db(), check, MoveMode::OneForOne, prompts, partner));
    // 王五 has no class: moved alone without a search; 李四 goes to 1班 after 张三 left it.
    EXPECT_EQ(calls, (QStringList{S("1:1>2 fixed 34"), S("2:2>1 fixed 134")}));
    // 张三 is now in 2, while partner 5 and 李四 are in 1.
    EXPECT_EQ(task.classes(), S("2,1,2,1,1,3,3,1"));
    // The partner 5 gets no changed row; only the students named on the sheet are marked.
    EXPECT_EQ(task.teshu(), S("4:-:-:1:- 3:-:-:-:1 1:-:-:-:1 2:-:-:-:1"));
    EXPECT_EQ(prompts.shown, QStringList{S("导入完成（一换一）")});
    // One undo takes the batch back, partners included.
    EXPECT_EQ(moves::undoLastStep(task.db(), prompts).size(), 4);
    EXPECT_EQ(task.classes(), S("1,2,0,1,2,3,3,1"));
    EXPECT_EQ(task.teshu(), S("4:-:-:1:-"));
}

// Without a stub, the default search chooses the partner, so either student of 2班 may come back.
TEST(PresetSheets, OneForOneTakesTheEnginesPartner) {
    Task task;
    ScriptedPrompts prompts;
    const PresetSheetCheck check =
        checkPresetSheet(sheetOf({{S("年级"), S("姓名"), S("调至")}, {S("初一"), S("张三"), S("2班")}}),
                         task.db(), PresetKind::Move, prompts);
    ASSERT_TRUE(applyClassMoves(task.db(), check, MoveMode::OneForOne, prompts));
    // 张三 goes to 2班 and one student of 2班 (李四 or the second 同名) comes the other way.
    const QString after = task.classes();
    // Either way, class 1 ends with 3 rows (the deleted student counts in this query) and class 2
    // with 2.
    EXPECT_TRUE(after == S("2,1,0,1,2,3,3,1") || after == S("2,2,0,1,1,3,3,1")) << after.toStdString();
    EXPECT_EQ(task.db().scalarInt(S("select count(*) from stu where banId=1")), 3);
    EXPECT_EQ(task.db().scalarInt(S("select count(*) from stu where banId=2")), 2);
    // Only 张三 is marked changed, not the partner found by the search.
    EXPECT_EQ(task.teshu(), S("1:-:-:-:1"));
}

// 张三 is preset to 2班 but sits in 1班, and 王五 is preset to 1班 but has no class. 赵六 is preset to the
// class he is in, and 李四 is excluded from the 2班 he is in. The tong rows make 1 and 2 a together
// group and 6 and 7 an apart group.
TEST(PresetSheets, ExportsReadBackThroughTheImports) {
    Task task;
    task.db().exec(
        S("insert into teshu(stuId,yufen,bufen,nopai) values(1,2,0,0),(3,1,0,1),(6,3,0,0),(2,0,2,0)"));
    task.db().exec(S("insert into tong(z,tong,butong) values(1,1,0),(1,2,0),(2,0,6),(2,0,7)"));

    const WorkbookBuilder assign = buildPresetExport(task.db(), PresetKind::Assign);
    // 王五 gets an empty 被分配 cell and 未分班. For 赵六, whose preset holds, no fifth cell is written.
    EXPECT_EQ(rowsOf(assign),
              (QStringList{S("年级|姓名|预分班|被分配|是否符合"), S("初一|张三|2班|1班|不符合"),
                           S("初一|王五|1班||未分班"), S("初二|赵六|1班|1班")}));
    EXPECT_EQ(rowsOf(buildPresetExport(task.db(), PresetKind::Exclude)),
              (QStringList{S("年级|姓名|不分到|被分配|是否符合"), S("初一|李四|2班|2班|不符合")}));
    EXPECT_EQ(rowsOf(buildPresetExport(task.db(), PresetKind::HoldBack)),
              (QStringList{S("年级|姓名"), S("初一|王五")}));
    const WorkbookBuilder apart = buildPresetExport(task.db(), PresetKind::Apart);
    EXPECT_EQ(rowsOf(apart), (QStringList{S("年级|姓名1|姓名2"), S("初二|赵六|孙七")}));

    ScriptedPrompts prompts;
    // Reading the export back ignores the extra 被分配 and 是否符合 columns and matches all three rows: 1
    // to class 2 and 6 to class 3.
    PresetSheetCheck back = checkPresetSheet(sheetOf(assign), task.db(), PresetKind::Assign, prompts);
    EXPECT_TRUE(back.messages.isEmpty());
    EXPECT_EQ(back.matched, 3);
    EXPECT_EQ((std::vector<int>{back.rows[0].stuId, back.rows[0].classId, back.rows[2].stuId,
                                back.rows[2].classId}),
              (std::vector<int>{1, 2, 6, 3}));
    back = checkPresetSheet(sheetOf(apart), task.db(), PresetKind::Apart, prompts);
    EXPECT_EQ(back.rows[0].members, (std::vector<int>{6, 7}));
}

// The empty-list question comes before the file dialog. Cancelling it returns an empty path and
// opens no dialog.
TEST(PresetSheets, EmptyListExportAsksFirst) {
    Task task;
    ScriptedPrompts prompts;
    prompts.answers.push_back(Prompts::Answer::Cancel);
    EXPECT_TRUE(exportPresets(task.db(), PresetKind::Assign, prompts).isEmpty());
    EXPECT_EQ(prompts.shown, QStringList{S("未有学生设置“预分班”，继续导出空表模吗？")});
    EXPECT_TRUE(prompts.dialogTitles.isEmpty());

    prompts.shown.clear();
    // A name typed without an extension gets .xls added.
    prompts.fileNames.push_back(task.dir() + S("/空表"));
    const QString path = exportPresets(task.db(), PresetKind::Together, prompts);
    EXPECT_EQ(path, task.dir() + S("/空表.xls"));
    EXPECT_EQ(prompts.shown, (QStringList{S("未有学生设置“分为同一班”，继续导出空表模吗？"), S("导出完成")}));
    // An empty Assign template has only its three headings.
    EXPECT_EQ(rowsOf(buildPresetExport(task.db(), PresetKind::Assign)), QStringList{S("年级|姓名|预分班")});
    QStringList titles{S("年级")};
    // The empty together template has 年级 followed by 姓名1 to 姓名20.
    for (int i = 1; i <= 20; ++i) titles << S("姓名") + QString::number(i);
    EXPECT_EQ(rowsOf(buildPresetExport(task.db(), PresetKind::Together)),
              QStringList{titles.join(QLatin1Char('|'))});
}

TEST(PresetSheets, AnExistingFileIsReplacedOnlyAfterAsking) {
    Task task;
    task.db().exec(S("insert into teshu(stuId,yufen,bufen,nopai) values(1,2,0,0)"));
    const QString path = task.dir() + S("/预分班.xls");
    const struct {
        const char* typed;  // the extension is added after the dialog, which could not ask then
        Prompts::Answer answer;
        bool replaced;
    } cases[] = {{"/预分班", Prompts::Answer::Cancel, false},
                 {"/预分班.xls", Prompts::Answer::Cancel, false},
                 {"/预分班", Prompts::Answer::Ok, true}};
    for (const auto& c : cases) {
        // Each case rewrites a 3-byte file, so a size above 3 shows the workbook was written over
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        ScriptedPrompts prompts;
        prompts.fileNames.push_back(task.dir() + S(c.typed));
        prompts.answers.push_back(c.answer);
        const QString written = exportPresets(task.db(), PresetKind::Assign, prompts);
        // The replace question names the file with .xls, whether or not the extension was typed.
        EXPECT_EQ(prompts.shown.value(0), S("“预分班.xls”已存在，要替换它吗？")) << c.typed;
        EXPECT_EQ(written.isEmpty(), !c.replaced) << c.typed;
        EXPECT_EQ(QFileInfo(path).size() > 3, c.replaced) << c.typed;
    }
}

}  // namespace
}  // namespace qhfb
