// Every text a user reads is Chinese, Qt's own standard buttons and dialogs included, and the
// window title is exactly the program's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "ShellTestSupport.h"
#include "shell/ApplicationSetup.h"
#include "shell/WidgetPrompts.h"

namespace qhfb::test {
namespace {

bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

TEST(ChineseTexts, MessageBoxesAndFileDialogsSpeakChinese) {
    ASSERT_TRUE(installQtTranslations(*qApp)) << "Qt's Chinese translations (qtbase_zh_CN) are not installed";

    // A question of the program, through the prompts every window uses.
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        box->button(QMessageBox::Cancel)->click();
    });
    WidgetPrompts prompts;
    EXPECT_EQ(prompts.ask(QString(), QStringLiteral("确定要删除吗？"), Prompts::Buttons::OkCancel,
                          Prompts::Answer::Cancel),
              Prompts::Answer::Cancel);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

    QMessageBox yesNo(QMessageBox::Question, QString(), QStringLiteral("?"),
                      QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(yesNo.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(yesNo.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));

    // Qt's own file dialog: every label and button.
    QFileDialog dialog(nullptr, QStringLiteral("打开分班数据库文件"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* l = dialog.findChild<QLabel*>(QString::fromLatin1(label));
        ASSERT_NE(l, nullptr) << label;
        EXPECT_TRUE(hasChinese(l->text())) << label << ": " << l->text().toStdString();
    }
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) EXPECT_TRUE(hasChinese(b->text())) << b->text().toStdString();
}

TEST(ChineseTexts, TheTitleIsTheProgramAndThePathWithNothingAfter) {
    setUpApplication(*qApp);
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    EXPECT_EQ(s.w->windowTitle(), QStringLiteral("青禾分班   (") + school.fx.path() + QLatin1Char(')'));
    // Qt appends an application display name of the program's own to every window title; the
    // program sets none, so the display name is only the application name.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    QCoreApplication::setApplicationName(name);
}

}  // namespace
}  // namespace qhfb::test
