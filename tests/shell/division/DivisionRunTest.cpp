/*
 * Runs automatic class division through DivisionDialog and checks the database, the recorded
 * prompts, the summary window and the full-screen show. RunCase opens the School task in a Shell,
 * opens the division dialog and fixes its seed source to 7 so runs repeat. The prompts are not
 * real dialogs: as used here, s.prompts.shown collects every text shown and s.prompts.answers
 * supplies answers. SummaryWatch counts summary windows opened during a run, hands each to look
 * while it is open, and can ask the summary to run again. Tests that change the database before
 * the dialog reads it reopen the task and the division dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "DivisionTestSupport.h"
#include "ShellTestSupport.h"
#include "division/Fingerprint.h"
#include "division/RandomSource.h"
#include "division/Replay.h"
#include "division/WorkingSet.h"
#include "shell/main/ClassTree.h"
#include "shell/show/ShowSettingsDialog.h"
#include "shell/show/ShowWindow.h"

namespace qhfb::test {
namespace {

// The run's confirmation question; confirmations() counts how often it was shown.
const QString kConfirm = QStringLiteral("确定开始自动分班，并覆盖所选年级原来的分班结果吗？");

struct RunCase : ::testing::Test {
    School school;
    TempDir program;
    Shell s{program.root()};
    DivisionDialog* d = nullptr;
    void SetUp() override {
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        d = openDivision(*s.w);
        // A fixed seed makes runs repeat; summaries then read 随机种子：7.
        d->seedSource = [] { return std::uint64_t{7}; };
    }
    void TearDown() override { d->hide(); }
    Database& db() { return s.w->store().db(); }
    QPushButton* start() { return d->startButton(); }
    int confirmations() const { return static_cast<int>(s.prompts.shown.count(kConfirm)); }
};

TEST_F(RunCase, CancelChangesNothingNotEvenTheHoldBack) {
    // 张三 is held back: a confirmed run would take him out of his class first.
    db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,1,0)"),
              {school.zhangsan});
    const auto before = classesOf(db());
    // Answering Cancel must leave every class, the button text and lastHanded as they were, with
    // no summary.
    s.prompts.answers = {Prompts::Answer::Cancel};
    SummaryWatch watch(d);
    start()->click();
    EXPECT_EQ(confirmations(), 1);
    EXPECT_EQ(classesOf(db()), before);
    EXPECT_EQ(watch.opened, 0);
    EXPECT_EQ(start()->text(), QStringLiteral("开始分班"));
    EXPECT_TRUE(d->lastHanded().empty());
}

TEST_F(RunCase, OnlyTheCheckedSecondGradeIsDividedAndTheSummaryOffersTheWholeSchool) {
    // Unticking the first grade leaves only the second, school.chusan, to divide.
    d->gradeList()->item(0)->setCheckState(Qt::Unchecked);  // 初一
    const auto before = classesOf(db());
    QString info, toggle;
    bool toggleShown = false, repeatShown = false;
    QString infoAfterToggle;
    SummaryWatch watch(d);
    // Reads the summary before and after pressing its toggle, while the summary is still open.
    watch.look = [&](SummaryWindow* sw) {
        info = sw->findChild<QLabel*>(QStringLiteral("infoLabel"))->text();
        auto* t = sw->findChild<QPushButton*>(QStringLiteral("toggleButton"));
        toggleShown = t->isVisible();
        toggle = t->text();
        repeatShown = sw->findChild<QPushButton*>(QStringLiteral("repeatButton"))->isVisible();
        t->click();
        infoAfterToggle = sw->findChild<QLabel*>(QStringLiteral("infoLabel"))->text();
    };
    start()->click();
    EXPECT_EQ(d->lastHanded(), std::vector<int>{school.chusan});
    const auto after = classesOf(db());
    // Students outside the divided grade keep their classes, while school.qianqi is placed in
    // school.ban31.
    for (int stu : {school.zhangsan, school.lisi, school.wangwu, school.zhaoliu})
        EXPECT_EQ(after[stu], before[stu]) << stu;
    EXPECT_EQ(after[school.qianqi], school.ban31);
    ASSERT_EQ(watch.opened, 1);
    EXPECT_EQ(info, QStringLiteral("初三 年级分班数据统计:"));
    EXPECT_TRUE(toggleShown);
    EXPECT_TRUE(repeatShown);
    EXPECT_EQ(toggle, QStringLiteral("显示全校数据 ＋"));
    EXPECT_EQ(infoAfterToggle, QStringLiteral("全校分班数据统计:"));
    // The tree shows the divided grade.
    const ClassTree* tree = s.w->classTree();
    // After the run the tree selects a node of kind 1 with the divided grade's id.
    EXPECT_EQ(tree->nodeKind(tree->selectedIndex()), 1);
    EXPECT_EQ(tree->nodeId(tree->selectedIndex()), school.chusan);
}

TEST_F(RunCase, RunAgainSkipsTheQuestionUntilAGradeLineChanges) {
    SummaryWatch watch(d);
    QStringList toggles;
    watch.look = [&](SummaryWindow* sw) {
        toggles << (sw->findChild<QPushButton*>(QStringLiteral("toggleButton"))->isVisible() ? "shown"
                                                                                             : "hidden");
    };
    // One repeat from the first summary opens a second summary in the same run, with no new
    // question.
    watch.repeats = 1;  // 再排一次 in the first summary
    start()->click();
    EXPECT_EQ(confirmations(), 1);
    EXPECT_EQ(watch.opened, 2);
    // Both grades are divided, so the toggle to whole-school data stays hidden.
    EXPECT_EQ(toggles, (QStringList{"hidden", "hidden"}));  // every grade divided: whole school
    EXPECT_EQ(start()->text(), QStringLiteral("再排一次"));

    // While the button reads 再排一次 a run asks nothing: confirmations stays 1 and a third summary
    // opens.
    start()->click();
    EXPECT_EQ(confirmations(), 1);
    EXPECT_EQ(watch.opened, 3);

    d->gradeList()->item(1)->setCheckState(Qt::Unchecked);
    // Unticking and ticking again counts as a change: the button returns to 开始分班 and the next run
    // asks again.
    d->gradeList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(start()->text(), QStringLiteral("开始分班"));
    start()->click();
    EXPECT_EQ(confirmations(), 2);
}

TEST_F(RunCase, APublicSeedIsUsedAndShownWithTheFingerprint) {
    QTest::keyClicks(d->seedEdit(), QStringLiteral("42a42"));
    // The letter is dropped as typed, leaving 4242.
    EXPECT_EQ(d->seedEdit()->text(), QStringLiteral("4242"));  // digits only
    // The fingerprint of both grades is taken before the run, to be compared with the one the run
    // reports.
    const QString expected = divisionFingerprint(db(), {school.chuyi, school.chusan}, false);
    d->openShow();
    QString seedText, onShow;
    SummaryWatch watch(d);
    watch.look = [&](SummaryWindow* sw) {
        seedText = sw->findChild<QLabel*>(QStringLiteral("seedLabel"))->text();
        onShow = d->showWindow()->runInfoLabel()->text();
    };
    start()->click();
    ASSERT_EQ(watch.opened, 1);
    EXPECT_EQ(d->lastSeed(), 4242u);
    EXPECT_EQ(d->lastFingerprint(), expected);
    EXPECT_EQ(seedText, QStringLiteral("随机种子：4242　") + fingerprintLine(expected));
    // The show uses two full-width spaces before the fingerprint, the summary one.
    EXPECT_EQ(onShow, QStringLiteral("随机种子：4242　　") + fingerprintLine(expected));
    // The classes are those the seed gives anywhere: a replay finds nobody elsewhere.
    WorkingSet ws;
    ws.loadAll(db());
    SeededRandom random(4242);
    // Replaying with the same seed 4242 against the stored classes must find no student placed
    // differently.
    EXPECT_TRUE(replayAndCompare(ws, db(), {school.chuyi, school.chusan}, random, {}).empty());
    d->showWindow()->exitShow();
    EXPECT_TRUE(d->showWindow()->runInfoLabel()->text().isEmpty());
    // A seed drawn in public serves one event: the next opening starts empty.
    d->prepare(DivisionDialog::Face::Division);
    EXPECT_TRUE(d->seedEdit()->text().isEmpty());
}

TEST_F(RunCase, GradeRefusedForItsCapsIsToldAndTheRunGoesOn) {
    // One place per class in the first grade makes it refuse the run, while the other grade is
    // still divided.
    db().exec(QStringLiteral("update ban set stuNum=1 where jiid=?"), {school.chuyi});
    s.w->reopenTask();
    d = openDivision(*s.w);
    SummaryWatch watch(d);
    start()->click();
    const QString refused = QStringLiteral("初一 学生数比各班预设人数总和多，请修改后再对该级进行分班。");
    EXPECT_TRUE(s.prompts.shown.contains(refused)) << s.prompts.shown.join('\n').toStdString();
    // The refused grade is still handed to the run alongside the other, and one summary follows.
    EXPECT_EQ(d->lastHanded(), (std::vector<int>{school.chuyi, school.chusan}));
    EXPECT_EQ(watch.opened, 1);
    // school.wangwu ends with class 0.
    EXPECT_EQ(classesOf(db())[school.wangwu], 0);
}

TEST_F(RunCase, AWriteThatFailsIsToldInChineseAndNoClassChanges) {
    const auto before = classesOf(db());
    db().execScript(QStringLiteral("PRAGMA query_only=1"));  // every write fails as on a read-only file
    start()->click();
    // Writes are allowed again right after the run so later checks and teardown can use the
    // database.
    db().execScript(QStringLiteral("PRAGMA query_only=0"));
    const QStringList told = s.prompts.shown.filter(QStringLiteral("详细信息："));
    // Exactly one message carries the details; it must say the file is read-only and that it was
    // not changed.
    ASSERT_EQ(told.size(), 1) << s.prompts.shown.join('\n').toStdString();
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("分班数据文件或它所在的文件夹是只读的")))
        << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("分班数据文件未被改动")));
    EXPECT_EQ(classesOf(db()), before);
}

TEST_F(RunCase, LineOfAnIdWithoutGradeIsIgnoredAndEachGradeFillsTheBar) {
    // Grade ids 1 and 3: line 2 stands for no grade.
    db().exec(QStringLiteral("update ji set jiid=3 where jiid=?"), {school.chusan});
    db().exec(QStringLiteral("update ban set jiid=3 where jiid=?"), {school.chusan});
    s.w->reopenTask();
    d = openDivision(*s.w);
    ASSERT_EQ(d->gradeList()->count(), 3);
    EXPECT_EQ(d->gradeList()->item(1)->text(), QString());
    EXPECT_EQ(d->gradeList()->item(1)->checkState(), Qt::Checked);
    SummaryWatch watch(d);
    start()->click();
    // Only ids 1 and 3 are divided; the empty line's id is skipped.
    EXPECT_EQ(d->lastHanded(), (std::vector<int>{1, 3}));
    const QList<int> grade{1, 29, 57, 114, 228, 342, 456, 570};
    // Each divided grade produces the same eight bar widths, from 1 up to 570, so two grades give
    // the list twice.
    EXPECT_EQ(d->progressWidths(), grade + grade);
}

TEST_F(RunCase, SelectAllChecksAllOrNone) {
    QListWidget* list = d->gradeList();
    auto* all = d->findChild<QPushButton*>(QStringLiteral("selectAllButton"));
    auto checked = [&] {
        int n = 0;
        for (int i = 0; i < list->count(); ++i) n += list->item(i)->checkState() == Qt::Checked;
        return n;
    };
    // With every grade ticked, the button unticks all of them.
    all->click();
    EXPECT_EQ(checked(), 0);
    list->item(0)->setCheckState(Qt::Checked);
    // With only some ticked, the same button ticks all, here 2.
    all->click();
    EXPECT_EQ(checked(), 2);
}

TEST_F(RunCase, ShowIgnoresMouseAndEscDuringARunAndAKeyEndsTheMinimumTime) {
    s.w->settings().minShowSeconds = 4;
    // fullButton opens the show before the run, so the show stays after the summary.
    d->findChild<QPushButton*>(QStringLiteral("fullButton"))->click();
    ShowWindow* show = d->showWindow();
    ASSERT_TRUE(show->isVisible());
    bool settingsOpened = true, menuOpened = true, visibleAfterEsc = false, sawRun = false;
    // Fires 1.5 s into the run, while start's click has not yet returned: clicks and Esc must
    // neither open the settings or menu nor close the show.
    QTimer::singleShot(1500, [&] {
        sawRun = d->isRunning();
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(20, 20));
        settingsOpened = show->settingsDialog()->isVisible();
        QTest::mouseClick(show, Qt::RightButton, {}, QPoint(20, 20));
        menuOpened = show->menu()->isVisible();
        QTest::keyClick(show, Qt::Key_Escape);
        visibleAfterEsc = show->isVisible();
    });
    SummaryWatch watch(d);
    QElapsedTimer clock;
    clock.start();
    start()->click();
    EXPECT_TRUE(sawRun);
    EXPECT_FALSE(settingsOpened);
    EXPECT_FALSE(menuOpened);
    EXPECT_TRUE(visibleAfterEsc);
    // minShowSeconds is 4, so finishing under 4000 ms shows the key press ended the minimum time.
    EXPECT_LT(clock.elapsed(), 4000);  // the key ended the closing phase early
    EXPECT_GT(show->drawnCount(), 0);
    // Opened with 全屏※, the show stays after the summary; outside a run Esc closes it.
    EXPECT_TRUE(show->isVisible());
    QTest::keyClick(show, Qt::Key_Escape);
    EXPECT_FALSE(show->isVisible());
}

TEST_F(RunCase, ShowOpenedByTheRunClosesWithTheSummary) {
    // Ticking fullCheck also stores alwayFull = 1 in the settings and lets the run open the show
    // itself.
    d->findChild<QCheckBox*>(QStringLiteral("fullCheck"))->setChecked(true);
    EXPECT_EQ(s.w->settings().alwayFull, 1);
    bool visibleWithSummary = false;
    SummaryWatch watch(d);
    watch.look = [&](SummaryWindow*) { visibleWithSummary = d->showWindow()->isVisible(); };
    start()->click();
    EXPECT_TRUE(visibleWithSummary);
    // The show was open while the summary was looked at and is closed once the run ends.
    EXPECT_FALSE(d->showWindow()->isVisible());
}

TEST_F(RunCase, SummarySaysDeepBalancingAndShowsUnmetPresetsInRed) {
    // 张三 and 李四 are both pre-assigned to 1班 and kept apart: the run cannot keep both.
    db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,?,0,0,0)"),
              {school.zhangsan, school.ban1});
    db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,?,0,0,0)"),
              {school.lisi, school.ban1});
    s.w->store().db().exec(QStringLiteral("insert into tong(z,tong,butong) values(1,0,?),(1,0,?)"),
                           {school.zhangsan, school.lisi});
    d->findChild<QCheckBox*>(QStringLiteral("deepCheck"))->setChecked(true);
    QString seed, unmet, style;
    bool unmetShown = false;
    SummaryWatch watch(d);
    watch.look = [&](SummaryWindow* sw) {
        seed = sw->findChild<QLabel*>(QStringLiteral("seedLabel"))->text();
        auto* label = sw->findChild<QLabel*>(QStringLiteral("unmetLabel"));
        unmet = label->text();
        unmetShown = label->isVisible();
        style = label->styleSheet();
    };
    start()->click();
    ASSERT_EQ(watch.opened, 1);
    // With deep balancing ticked the seed line names it after the seed 7.
    EXPECT_TRUE(seed.startsWith(QStringLiteral("随机种子：7（深度均衡）"))) << seed.toStdString();
    EXPECT_TRUE(unmetShown);
    EXPECT_EQ(unmet, QStringLiteral("未满足 初一: 不同班 张三、李四 同在 1班"));
    EXPECT_TRUE(style.contains(QStringLiteral("red")));
    d->findChild<QCheckBox*>(QStringLiteral("deepCheck"))->setChecked(false);
}

TEST_F(RunCase, ShowOpenedByARunThatDividesNothingClosesWithIt) {
    // The only ticked grade refused for its caps: no summary follows. The show the run opened ends
    // with the run; one the user opened stays.
    db().exec(QStringLiteral("update ban set stuNum=1 where jiid=?"), {school.chuyi});
    s.w->reopenTask();
    d = openDivision(*s.w);
    for (bool byRun : {true, false}) {
        // Only the refused first grade stays ticked, so the run divides nothing and no summary
        // opens.
        d->gradeList()->item(1)->setCheckState(Qt::Unchecked);  // 初三
        d->findChild<QCheckBox*>(QStringLiteral("fullCheck"))->setChecked(byRun);
        if (!byRun) d->openShow();
        SummaryWatch watch(d);
        start()->click();
        EXPECT_EQ(watch.opened, 0);
        // A show opened by the run closes with it; one opened by openShow stays.
        EXPECT_EQ(d->showWindow()->isVisible(), !byRun) << byRun;
        // Each pass ends the show, so the next pass starts without one.
        d->showWindow()->exitShow();
    }
}

TEST_F(RunCase, DeletedStudentsNeverFlash) {
    d->openShow();
    // One second of minimum show time keeps the run short.
    s.w->settings().minShowSeconds = 1;
    SummaryWatch watch(d);
    start()->click();
    const QStringList names = d->showWindow()->names();
    // Names the show drew must leave out 孙八 and include 钱七.
    EXPECT_FALSE(names.contains(QStringLiteral("孙八")));
    EXPECT_TRUE(names.contains(QStringLiteral("钱七")));
    d->showWindow()->close();
}

}  // namespace
}  // namespace qhfb::test
