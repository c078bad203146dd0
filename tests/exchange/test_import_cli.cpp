// The qhfb import and export commands end to end: messages printed, exit codes, files written.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/SheetTestSupport.h"
#include "exchange/Workbook.h"
#include "support/TestSupport.h"

namespace qhfb {
namespace {

using test::S;
using test::sheetOf;

const QString kTool = QStringLiteral(QHFB_BINARY_DIR "/src/cli/qhfb");

// code stays -1 when the process did not exit normally.
struct ToolResult {
    int code = -1;
    QString out, err;
};

// Waits up to 120 seconds and decodes both output streams as UTF-8.
ToolResult qhfb(const QStringList& args) {
    QProcess p;
    p.start(kTool, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Writes the rows to a new workbook with 1-based row and column numbers and leaves empty cells
// unset. A name ending in .xls selects the old format; any other name is saved as .xlsx.
QString sheet(const QString& path, const std::vector<QStringList>& rows) {
    WorkbookBuilder b;
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty()) b.setText(int(r) + 1, c + 1, rows[r][c]);
    EXPECT_TRUE(b.save(
        path, path.endsWith(S(".xls")) ? WorkbookBuilder::Format::Xls : WorkbookBuilder::Format::Xlsx));
    return path;
}

// Each step checks that the tool exits with 1 only when nothing is imported, and with 2 when an
// argument is refused.
TEST(ImportCli, CommandsPrintTheMessagesAndFailOnlyWhenNothingIsImported) {
    if (!QFileInfo(kTool).isExecutable()) GTEST_SKIP() << "qhfb is not built";
    test::TempDir dir;
    const QString task = dir.path(S("任务.qhfb"));
    ASSERT_EQ(qhfb({S("new"), task}).code, 0);
    // Students need classes first: told before the sheet is even looked at.
    ToolResult early = qhfb({S("import-students"), task, dir.path(S("没有这个文件.xlsx"))});
    EXPECT_EQ(early.code, 1);
    EXPECT_EQ(early.out.trimmed(), S("请先导入班级数据")) << early.err.toStdString();

    const QString classes = sheet(dir.path(S("班级.xlsx")),
                                  {{S("年级"), S("班级")}, {S("初一"), S("1班")}, {S("初一"), S("2班")}});
    ToolResult r = qhfb({S("import-classes"), task, classes});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Importing the same sheet again is refused because 初一 now exists.
    r = qhfb({S("import-classes"), task, classes});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(S("导入文件中的年级“初一”已存在"))) << r.out.toStdString();

    const QString students = sheet(dir.path(S("学生.xls")), {{S("姓名"), S("年级"), S("性别"), S("语文")},
                                                             {S("张三"), S("初一"), S("男"), S("85")},
                                                             {S("李四"), S("初一"), S("女"), S("优")}});
    // The non-numeric score is reported, but the students are still imported, so the exit code
    // stays 0.
    r = qhfb({S("import-students"), task, students});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(S("第2位学生“李四”的“语文”填“优”不是纯数字。\n"))) << r.out.toStdString();
    // --append adds both students a second time, which leaves two students named 张三 in 初一.
    r = qhfb({S("import-students"), task, students, S("--append")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(S("追加导入2位学生")));

    const QString assign = sheet(dir.path(S("预分.xlsx")),
                                 {{S("年级"), S("姓名"), S("预分班")}, {S("初一"), S("张三"), S("1班")}});
    r = qhfb({S("import-presets"), task, S("--kind"), S("yufen"), assign});
    EXPECT_EQ(r.code, 1);  // two 张三 after the append: nothing to import
    EXPECT_TRUE(r.out.contains(S("张三（年级：初一）存在同名同姓"))) << r.out.toStdString();
    // The same sheet as a nopai preset also fails, so nothing is imported there either.
    r = qhfb({S("import-presets"), task, S("--kind"), S("nopai"), assign});
    EXPECT_EQ(r.code, 1);

    // The output path has no extension, and the file appears as 同班.xls.
    r = qhfb({S("export-presets"), task, S("--kind"), S("tong"), dir.path(S("同班"))});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(QFileInfo::exists(dir.path(S("同班.xls"))));
    // move is not an accepted kind for export-presets, so the arguments are refused with 2.
    EXPECT_EQ(qhfb({S("export-presets"), task, S("--kind"), S("move"), dir.path(S("x"))}).code, 2);

    // 英语 is not an item of this task, so the template is refused with 2; with 语文 alone it is
    // written as 表模.xls.
    r = qhfb({S("template"), task, S("--items"), S("语文,英语"), dir.path(S("表模"))});
    EXPECT_EQ(r.code, 2);
    r = qhfb({S("template"), task, S("--items"), S("语文"), dir.path(S("表模"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // An unchanged template holds no modified data, so this dry run exits with 1.
    r = qhfb({S("modify"), task, dir.path(S("表模.xls")), S("--dry-run")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(S("未发现有修改过的数据"))) << r.out.toStdString();

    // Changes 语文 to 90 for the student whose id is 2.
    const QString change = sheet(dir.path(S("修改.xlsx")), {{S("id"), S("语文")}, {S("2"), S("90")}});
    r = qhfb({S("modify"), task, change});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(S("导入完成，修改了1位学生数据"))) << r.out.toStdString();

    // The file starts with the zip signature but holds no workbook; the import exits with 1 and
    // reports on standard error.
    const QString broken = dir.path(S("坏.xlsx"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 not really a workbook");
    f.close();
    r = qhfb({S("import-students"), task, broken});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.trimmed().isEmpty());
}

}  // namespace
}  // namespace qhfb
