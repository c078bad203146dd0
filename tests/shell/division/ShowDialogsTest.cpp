/*
 * Tests the show dialogs against plain Settings and scripted prompts, without a main window. One
 * part covers the minimum show time dialog: it keeps only digits, shows the time in minutes, and
 * stores what is confirmed. Another covers the settings dialog, which applies the title and
 * colours to the show window as they change and keeps the minimum when restoring defaults.
 * ShowWindow::namePlace is tested with scripted random draws.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ShellTestSupport.h"
#include "common/ScriptedPrompts.h"
#include "settings/Settings.h"
#include "shell/show/ShowSettingsDialog.h"
#include "shell/show/ShowTimeDialog.h"
#include "shell/show/ShowWindow.h"

namespace qhfb::test {
namespace {

// The note that must appear after confirming a long minimum: 50 seconds shows it, 49 does not.
const QString kLongNote = QStringLiteral("说明：延时演示阶段，按ESC键可退出，不影响正常分班");

TEST(ShowTime, UnitLabelFollowsTheDigitsTyped) {
    Settings settings;
    ScriptedPrompts prompts;
    ShowTimeDialog dialog(settings, prompts);
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("secondsEdit"));
    auto* unit = dialog.findChild<QLabel*>(QStringLiteral("unitLabel"));
    EXPECT_EQ(edit->text(), QString());  // no minimum: empty box
    EXPECT_EQ(unit->text(), QStringLiteral("秒"));
    const struct {
        const char* typed;
        const char* box;
        const char* unit;
    } cases[] = {{"60", "60", "秒 ≈ 1.0分钟"},
                 {"90", "90", "秒 ≈ 1.5分钟"},
                 {"1a2-", "12", "秒 ≈ 0.2分钟"},
                 {"x", "", "秒"}};
    // Non-digits are dropped as they are typed, so "1a2-" leaves 12, shown as 12/60=0.2 minutes.
    // An empty box shows only 秒.
    for (const auto& c : cases) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.box)) << c.typed;
        EXPECT_EQ(unit->text(), QString::fromUtf8(c.unit)) << c.typed;
    }
}

TEST(ShowTime, ConfirmStoresTheMinimumAndNotesLongOnes) {
    const struct {
        const char* typed;
        int stored;
        bool note;
    } cases[] = {{"50", 50, true}, {"49", 49, false}, {"", 0, false}};
    for (const auto& c : cases) {
        Settings settings;
        settings.minShowSeconds = 7;
        ScriptedPrompts prompts;
        ShowTimeDialog dialog(settings, prompts);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("secondsEdit"));
        // The box opens showing the stored minimum, here 7.
        EXPECT_EQ(edit->text(), QStringLiteral("7"));
        edit->setText(QString::fromUtf8(c.typed));
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        EXPECT_EQ(settings.minShowSeconds, c.stored) << c.typed;
        EXPECT_EQ(prompts.shown.contains(kLongNote), c.note) << c.typed;
    }
    Settings settings;
    settings.minShowSeconds = 30;
    ScriptedPrompts prompts;
    ShowTimeDialog dialog(settings, prompts);
    dialog.show();
    // The default button resets the minimum to 0 whatever was stored.
    dialog.findChild<QPushButton*>(QStringLiteral("defaultButton"))->click();
    EXPECT_EQ(settings.minShowSeconds, 0);
}

TEST(ShowSettings, ColoursAndTitleApplyLiveAndDefaultsKeepTheMinimum) {
    Settings settings;
    settings.minShowSeconds = 30;
    ScriptedPrompts prompts;
    ShowWindow show(settings, prompts);
    show.resize(800, 600);
    show.show();
    ShowSettingsDialog* dialog = show.settingsDialog();
    int saves = 0;
    dialog->saveSettings = [&] { ++saves; };
    // The colour picker is replaced, so every swatch press returns red 0, green 128, blue 255
    // without opening a window.
    dialog->chooseColor = [](const QColor&) { return QColor(0, 128, 255); };
    show.toggleSettings();  // a left click outside a run
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->height(), 305);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("minTimeButton"))->text(),
              QStringLiteral("延时关闭演示(30秒)"));

    auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("titleEdit"));
    title->selectAll();
    title->insert(QStringLiteral("初一分班"));  // typed text
    EXPECT_EQ(settings.fullCaption, QStringLiteral("初一分班"));
    EXPECT_EQ(show.titleLabel()->text(), QStringLiteral("初一分班"));

    QTest::mousePress(dialog->findChild<QFrame*>(QStringLiteral("backSwatch")), Qt::LeftButton);
    EXPECT_EQ(settings.fullBackColor, 0xFF8000u);  // blue 255, green 128, red 0
    QTest::mousePress(dialog->findChild<QFrame*>(QStringLiteral("titleSwatch")), Qt::LeftButton);
    EXPECT_EQ(settings.fullFontColor, 0xFF8000u);
    // The title label's style sheet uses the #rrggbb form of the chosen colour.
    EXPECT_TRUE(show.titleLabel()->styleSheet().contains(QStringLiteral("#0080ff")));

    dialog->findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    const Settings defaults;
    EXPECT_EQ(settings.fullCaption, defaults.fullCaption);
    EXPECT_EQ(settings.fullFontColor, defaults.fullFontColor);
    EXPECT_EQ(settings.fullBackColor, defaults.fullBackColor);
    EXPECT_EQ(settings.minShowSeconds, 30);
    EXPECT_EQ(show.titleLabel()->text(), defaults.fullCaption);

    dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // The saveSettings hook counts saves: closing saves exactly once.
    EXPECT_EQ(saves, 1);
    // Without the show part the dialog drops from 305 to 195 in height.
    dialog->setShowLayout(false);
    EXPECT_EQ(dialog->height(), 195);
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("showPart"))->isVisibleTo(dialog));
}

TEST(ShowWindowPlaces, NamesStayOffTheTitleBand) {
    const QSize client(1000, 700);
    const QRect title(200, 250, 600, 80);
    // A draw in the band moves the name below the title.
    std::vector<int> draws{500, 260, 30};
    size_t k = 0;
    // Each scripted draw must be less than the bound namePlace asks for, and the draws are used in
    // order.
    const auto scripted = [&](int n) {
        const int v = draws[k++];
        EXPECT_LT(v, n);
        return v;
    };
    // The draw x 500, y 260 falls inside the band from 250 to 330, so the third draw, 30, is
    // placed below it: 30+250+80=360.
    EXPECT_EQ(ShowWindow::namePlace(client, title, scripted), QPoint(500, 30 + 250 + 80));
    draws = {50, 260};  // left of the band's margin: stays
    k = 0;
    EXPECT_EQ(ShowWindow::namePlace(client, title, scripted), QPoint(50, 260));
    draws = {500, 229};  // above the band's margin: stays
    k = 0;
    EXPECT_EQ(ShowWindow::namePlace(client, title, scripted), QPoint(500, 229));
}

}  // namespace
}  // namespace qhfb::test
