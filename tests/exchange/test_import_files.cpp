// Round trips through real workbooks: sheets and exports written by us as .xls and .xlsx, and the same
// files saved again by LibreOffice, read back by the imports with the same results.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "support/SheetTestSupport.h"
#include "common/ScriptedPrompts.h"
#include "exchange/BatchModify.h"
#include "exchange/ClassImport.h"
#include "exchange/PresetSheets.h"
#include "exchange/StudentImport.h"
#include "exchange/Workbook.h"
#include "support/TaskFixture.h"
#include "test_workbook_util.h"

namespace qhfb {
namespace {

using test::S;
using test::sampleClassSheet;
using test::sampleStudentSheet;
using test::sheetOf;

using Format = WorkbookBuilder::Format;


// A failed read marks the test as failed but still returns the sheet, so the calling check goes on
// and reports its own differences.
SheetData read(const QString& path) {
    SheetReadResult r = readFirstSheet(path);
    EXPECT_TRUE(r.ok) << path.toStdString() << ": " << r.error.toStdString();
    return r.sheet;
}

// Imports the class and student sheets into a new task and checks what was stored.
void importsIntoNewTask(const QString& classFile, const QString& studentFile) {
    SCOPED_TRACE(classFile.toStdString());
    test::TaskFixture task;
    ScriptedPrompts prompts;
    const ClassSheetCheck classes = checkClassSheet(read(classFile), task.db(), prompts);
    // The only expected message is about the third class's count, which is then stored as 0.
    EXPECT_EQ(classes.messages, QStringList{S("第3个班的预设人数不是数字。如果不预设，留空就行。")});
    ASSERT_TRUE(storeClasses(task.db(), classes));
    // Each class reads as banid, jiid, name, then '/' and the count: "11101/45" is class 1 of
    // grade 1, named 101, with 45 students.
    EXPECT_EQ(
        task.db().scalar(S("select group_concat(banid||jiid||banName||'/'||stuNum,' ') from ban")).toString(),
        S("11101/45 21102/0 321班/0"));

    const StudentSheetCheck students =
        checkStudentSheet(read(studentFile), task.db(), StudentImportMode::Reimport, prompts);
    ASSERT_TRUE(students.ok) << students.messages.join(S("\n")).toStdString();
    EXPECT_TRUE(students.messages.isEmpty()) << students.messages.join(S("\n")).toStdString();
    ASSERT_EQ(storeStudents(task.db(), students, prompts), 3);
    // Scores come back in tenths (855 for 85.5), and ifnull shows a missing score as '-'; 李四 has
    // no 数学.
    EXPECT_EQ(
        task.db()
            .scalar(
                S("select "
                  "group_concat(stuId||姓名||年级||性别||'/'||ifnull(语文,'-')||'/'||ifnull(数学,'-'),' ') "
                  "from stu"))
            .toString(),
        S("1张三初一男/855/970 2李四初一女/855/- 3王五初二男/0/999"));
    // Each pair is stuId and yufen; students 1 and 3 get classes 1 and 3.
    EXPECT_EQ(task.db().scalar(S("select group_concat(stuId||':'||yufen,' ') from teshu")).toString(),
              S("1:1 3:3"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(S("\n")).toStdString();
}

// Reads the template and the preset exports of `source` back and finds them unchanged.
void exportsReadBack(Database& source, const QString& templateFile, const QString& assignFile,
                     const QString& groupFile) {
    // The trace names the template file, so a failure shows which format and which writer produced
    // it.
    SCOPED_TRACE(templateFile.toStdString());
    ScriptedPrompts prompts;
    const BatchCheck batch = checkBatchSheet(read(templateFile), source, prompts);
    ASSERT_TRUE(batch.ok);
    EXPECT_EQ(batch.okCaption, S("未发现有修改过的数据"));
    EXPECT_EQ(batch.errorLabel, S("2人"));  // the two students without a class
    const PresetSheetCheck assign = checkPresetSheet(read(assignFile), source, PresetKind::Assign, prompts);
    EXPECT_TRUE(assign.messages.isEmpty()) << assign.messages.join(S("\n")).toStdString();
    ASSERT_EQ(assign.rows.size(), 2u);
    // Each assignment row is a student id with a class id; both must match the source task.
    EXPECT_EQ((std::vector<int>{assign.rows[0].stuId, assign.rows[0].classId, assign.rows[1].stuId,
                                assign.rows[1].classId}),
              (std::vector<int>{1, 1, 3, 3}));
    const PresetSheetCheck group = checkPresetSheet(read(groupFile), source, PresetKind::Together, prompts);
    ASSERT_EQ(group.rows.size(), 1u);
    // The one together group holds students 1 and 2, the two tong rows inserted into the source.
    EXPECT_EQ(group.rows[0].members, (std::vector<int>{1, 2}));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(S("\n")).toStdString();
}

// One LibreOffice run converting several files into `outDir`.
bool convertAll(const QStringList& files, const QString& filter, const QString& outDir) {
    // Each run gets its own LibreOffice user profile under the temp folder and removes it
    // afterwards.
    const QString profile =
        QDir::tempPath() + S("/lo-qhfb-import-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(outDir);
    // All files go to one soffice call with a timeout of 300 seconds; only the exit code is
    // checked.
    const test::ToolRun run =
        test::runTool(S("soffice"),
                      QStringList{S("-env:UserInstallation=file://") + profile, S("--headless"),
                                  S("--convert-to"), filter, S("--outdir"), outDir} +
                          files,
                      {}, 300000);
    QDir(profile).removeRecursively();
    return run.exitCode == 0;
}

TEST(ImportFiles, SheetsAndExportsRoundTripThroughXlsAndXlsx) {
    test::TempDir dir;
    const QStringList names{S("班级"), S("学生"), S("表模"), S("预分班"), S("同班")};
    // Builds sub/name.ext under the temp folder and creates sub on first use.
    auto path = [&](const QString& sub, const QString& name, const QString& ext) {
        QDir().mkpath(dir.path(sub));
        return dir.path(sub) + QLatin1Char('/') + name + QLatin1Char('.') + ext;
    };
    // The task whose template and exports are read back.
    test::TaskFixture source;
    {
        ScriptedPrompts prompts;
        // The source task is filled from the same sample sheets that are saved below.
        ASSERT_TRUE(storeClasses(source.db(), checkClassSheet(sheetOf(sampleClassSheet()), source.db(), prompts)));
        const StudentSheetCheck students =
            checkStudentSheet(sheetOf(sampleStudentSheet()), source.db(), StudentImportMode::Reimport, prompts);
        ASSERT_EQ(storeStudents(source.db(), students, prompts), 3);
        // Student 1 gets class 1, and students 1 and 2 form together group 1, which feeds the two
        // preset exports.
        source.db().exec(S("update stu set banId=1 where stuId=1"));
        source.db().exec(S("insert into tong(z,tong,butong) values(1,1,0),(1,2,0)"));
    }
    // The five builders are in the order of names, so books[i] is saved as names[i].
    const std::vector<WorkbookBuilder> books = {sampleClassSheet(), sampleStudentSheet(),
                                                buildTemplate(source.db(), templateEntries(source.db())),
                                                buildPresetExport(source.db(), PresetKind::Assign),
                                                buildPresetExport(source.db(), PresetKind::Together)};
    // Every builder is saved in both formats into the folder ours.
    for (const auto& [ext, format] : {std::pair{S("xls"), Format::Xls}, std::pair{S("xlsx"), Format::Xlsx}}) {
        for (size_t i = 0; i < books.size(); ++i) {
            QString error;
            ASSERT_TRUE(books[i].save(path(S("ours"), names[i], ext), format, &error)) << error.toStdString();
        }
    }
    // Our own files in each format must import and read back exactly as the test expects.
    for (const QString& ext : {S("xls"), S("xlsx")}) {
        importsIntoNewTask(path(S("ours"), names[0], ext), path(S("ours"), names[1], ext));
        exportsReadBack(source.db(), path(S("ours"), names[2], ext), path(S("ours"), names[3], ext),
                        path(S("ours"), names[4], ext));
    }

    if (const QString why = test::libreOfficeUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // LibreOffice saves our .xlsx files as .xls and our .xls files as .xlsx.
    QStringList fromXlsx, fromXls;
    for (const QString& n : names) {
        fromXlsx << path(S("ours"), n, S("xlsx"));
        fromXls << path(S("ours"), n, S("xls"));
    }
    // LibreOffice filter names for the two formats.
    ASSERT_TRUE(convertAll(fromXlsx, S("xls:MS Excel 97"), dir.path(S("lo"))));
    ASSERT_TRUE(convertAll(fromXls, S("xlsx:Calc MS Excel 2007 XML"), dir.path(S("lo"))));
    for (const QString& ext : {S("xls"), S("xlsx")}) {
        importsIntoNewTask(path(S("lo"), names[0], ext), path(S("lo"), names[1], ext));
        exportsReadBack(source.db(), path(S("lo"), names[2], ext), path(S("lo"), names[3], ext),
                        path(S("lo"), names[4], ext));
    }
}

// A text file named .xlsx, an .xls cut to a third of its size and a missing file must each fail
// with exactly one non-empty prompt and leave the sheet with no rows.
TEST(ImportFiles, FilesThatAreNoWorkbookAreRefusedWithAMessage) {
    test::TempDir dir;
    const QString text = dir.path(S("名单.xlsx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("姓名,年级\n张三,初一\n");
    f.close();
    WorkbookBuilder b = sampleStudentSheet();
    const QString good = dir.path(S("学生.xls"));
    ASSERT_TRUE(b.save(good, Format::Xls));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadWrite));
    g.resize(g.size() / 3);
    g.close();
    for (const QString& p : {text, good, dir.path(S("没有.xls"))}) {
        ScriptedPrompts prompts;
        SheetData sheet;
        EXPECT_FALSE(openImportSheet(p, prompts, &sheet)) << p.toStdString();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_FALSE(prompts.shown[0].isEmpty());
        EXPECT_EQ(sheet.rowCount(), 0);
    }
}

}  // namespace
}  // namespace qhfb
