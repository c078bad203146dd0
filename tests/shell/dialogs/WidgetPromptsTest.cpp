/*
 * Checks WidgetPrompts against real Qt dialogs: which type saveFileNameAndType reports for each
 * filter the user picks, where the file dialog opens and which folder it remembers, the Chinese
 * texts FileDialogTexts gives the dialog's list, and the icon each kind of message gets.
 * PromptsCase gives each test a temporary folder and makes it the prompts' folder hint, so the
 * first dialog opens there. Answers are queued on RealDialogs before the prompt call that opens
 * the dialog.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTreeView>

#include "RealDialogs.h"
#include "ShellTestSupport.h"
#include "shell/ApplicationSetup.h"
#include "shell/FileDialogTexts.h"
#include "shell/WidgetPrompts.h"
#include "stats/Export.h"

namespace qhfb::test {
namespace {

struct PromptsCase : ::testing::Test {
    TempDir dir;
    WidgetPrompts prompts;
    static void SetUpTestSuite() { setUpApplication(*qApp); }
    void SetUp() override {
        prompts.setFolderHint([this] { return dir.root(); });
    }
};

// Every multi-type filter the program shows: the type the user picks in Qt's real dialog is the type
// the caller gets, whatever the typed name; a name without extension gets the type's extension
// and a name with another one keeps it and gets the type's appended.
TEST_F(PromptsCase, TheChosenTypeIsTheTypeReturned) {
    // Each filter pairs descriptions with patterns using |; choose is the 1-based filter to pick
    // and typed the name entered.
    const struct {
        const char* filter;
        int choose;
        const char* typed;
    } cases[] = {
        {"Excel 表格 (*.xls)|*.XLS|网页文件 (*.htm)|*.HTM|rtf文本 (*.rtf)|*.RTF", 1, "名单"},
        {"Excel 表格 (*.xls)|*.XLS|网页文件 (*.htm)|*.HTM|rtf文本 (*.rtf)|*.RTF", 2, "名单"},
        {"Excel 表格 (*.xls)|*.XLS|网页文件 (*.htm)|*.HTM|rtf文本 (*.rtf)|*.RTF", 3, "名单.xls"},
        {"Excel 表格 (*.xls)|*.XLS|网页文件 (*.htm)|*.HTM|rtf文本 (*.rtf)|*.RTF|Excel 2007 表格 (*.xlsx)|*.XLSX",
         4, "统计"},
        {"图片|*.BMP|PNG 图片|*.png", 2, "图表"},
        {"PDF 文件 (*.pdf)|*.pdf", 1, "打印"},
        {"数据文件(*.qhfb)|*.qhfb", 1, "任务"},
    };
    // The first case must be the program's own kExportFilter, so the real export filter is
    // covered.
    ASSERT_EQ(QString::fromUtf8(cases[0].filter), kExportFilter);
    for (const auto& c : cases) {
        RealDialogs dialogs;
        dialogs.chooseFile(c.choose, QString::fromUtf8(c.typed));
        int type = 0;
        const QString chosen =
            prompts.saveFileNameAndType(QStringLiteral("导出"), QString::fromUtf8(c.filter), QString(), &type);
        EXPECT_TRUE(dialogs.done()) << c.filter;
        EXPECT_EQ(type, c.choose) << c.filter << " " << c.choose;
        // The path comes back exactly as typed; the choice travels only in type, e.g. case 3
        // returns 名单.xls with type 3.
        EXPECT_EQ(chosen, dir.path(QString::fromUtf8(c.typed))) << c.filter;
    }
    // What the export writes for those answers.
    EXPECT_EQ(exportFileName(dir.path(QStringLiteral("名单")), 2), dir.path(QStringLiteral("名单.htm")));
    // exportFileName appends the type's extension even after another one: 名单.xls with type 3
    // becomes 名单.xls.rtf.
    EXPECT_EQ(exportFileName(dir.path(QStringLiteral("名单.xls")), 3), dir.path(QStringLiteral("名单.xls.rtf")));
}

// The dialog starts in the task's folder, then in the folder of the last choice; its list speaks
// Chinese whatever the environment's locale.
TEST_F(PromptsCase, DialogsStartBesideTheTaskAndListInChinese) {
    QFile f(dir.path(QStringLiteral("名单.xls")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3000 bytes is 3000 / 1024 ≈ 2.93 KB, which the list shows as 2.9 KB.
    f.write(QByteArray(3000, 'x'));
    f.close();
    // The subfolder gives the list a folder row and a place for the dialog to remember.
    QDir().mkpath(dir.path(QStringLiteral("其他")));

    RealDialogs dialogs;
    dialogs.chooseFile(1, QStringLiteral("一"), dir.path(QStringLiteral("其他")));
    // The first step moves to 其他 before typing; the second stays wherever its dialog opens.
    dialogs.chooseFile(1, QStringLiteral("二"));
    EXPECT_EQ(prompts.saveFileName(QStringLiteral("新建"), QStringLiteral("数据文件(*.qhfb)|*.qhfb"), QStringLiteral("任务")),
              dir.path(QStringLiteral("其他/一")));
    // With no default name the second dialog opens in 其他, the folder of the last choice, so typing
    // 二 gives 其他/二.
    EXPECT_EQ(prompts.saveFileName(QStringLiteral("新建"), QStringLiteral("数据文件(*.qhfb)|*.qhfb"), QString()),
              dir.path(QStringLiteral("其他/二")));
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    // Recorded before the first step moved it, so the first dialog opened at the hint.
    EXPECT_EQ(dialogs.fileDialogs[0].directory, QDir(dir.root()).absolutePath());
    EXPECT_EQ(dialogs.fileDialogs[1].directory, QDir(dir.path(QStringLiteral("其他"))).absolutePath());
    // Only the first four column titles are compared, so any further columns do not matter.
    EXPECT_EQ(dialogs.fileDialogs[0].headers.mid(0, 4),
              (QStringList{QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                           QStringLiteral("修改日期")}));

    // The texts of the list's rows.
    QFileSystemModel files;
    // A separate model with FileDialogTexts on top checks the row texts without a dialog.
    const QModelIndex root = files.setRootPath(dir.root());
    FileDialogTexts texts;
    texts.setSourceModel(&files);
    // QFileSystemModel fills in the background, so this waits for both rows: the file and the
    // folder.
    QTRY_VERIFY(files.rowCount(root) == 2);
    for (int r = 0; r < files.rowCount(root); ++r) {
        const QModelIndex name = texts.mapFromSource(files.index(r, 0, root));
        // Reads column c of the same proxy row under the same parent.
        const auto cell = [&](int c) { return texts.index(name.row(), c, name.parent()).data().toString(); };
        if (cell(0) == QStringLiteral("其他")) {
            EXPECT_EQ(cell(2), QStringLiteral("文件夹"));
            EXPECT_TRUE(cell(1).isEmpty());
        } else {
            EXPECT_EQ(cell(1), QStringLiteral("2.9 KB"));
            EXPECT_EQ(cell(2), QStringLiteral("XLS 文件"));
        }
        // Dates must read as year/month/day hour:minute, e.g. 2024/01/05 09:30.
        EXPECT_TRUE(cell(3).contains(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}$"))))
            << cell(3).toStdString();
    }
    EXPECT_EQ(FileDialogTexts::sizeText(512), QStringLiteral("512 字节"));
    // 25 × 1024 × 1024 = 26214400 bytes shows as 25 MB.
    EXPECT_EQ(FileDialogTexts::sizeText(25 * 1024 * 1024), QStringLiteral("25 MB"));
}

// Messages carry the icon their window asks for: information by default, warnings and questions
// where asked.
TEST_F(PromptsCase, MessageBoxesShowTheirIcons) {
    RealDialogs dialogs;
    // One answer per box; each step presses the box's default button, or OK when there is none.
    for (int i = 0; i < 4; ++i) dialogs.acceptMessage();
    prompts.message(QStringLiteral("导出完成"));
    prompts.warning(QString(), QStringLiteral("信息项删除后是不可恢复的，请慎重！慎重！"));
    // Pressing the default button makes each ask return its given default, Cancel here and No
    // below.
    EXPECT_EQ(prompts.ask(QString(), QStringLiteral("确定？"), Prompts::Buttons::OkCancel, Prompts::Answer::Cancel),
              Prompts::Answer::Cancel);
    EXPECT_EQ(prompts.askWithIcon(QString(), QStringLiteral("是否强制转换？"), Prompts::Buttons::YesNo,
                                  Prompts::Answer::No, Prompts::Icon::Information),
              Prompts::Answer::No);
    ASSERT_EQ(dialogs.messages.size(), 4u);
    // Order matches the calls: message gives Information, warning gives Warning, ask gives
    // Question, askWithIcon uses the icon passed.
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.messages[1].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[2].icon, QMessageBox::Question);
    EXPECT_EQ(dialogs.messages[3].icon, QMessageBox::Information);
}

}  // namespace
}  // namespace qhfb::test
