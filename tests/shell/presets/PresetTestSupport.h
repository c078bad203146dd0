#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

#include "ShellTestSupport.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb::test {

// Two grades: 初一 with 1班 (张三, 周一, 吴二, deleted 孙八), 2班 (李四, 郑五, 冯六), 3班 (陈七) and 王五
// not divided; 初二 with 1班 (钱七). Items 性别 and 语文 (a score), both counted.
struct PresetSchool {
    TaskFixture fx;
    int chuyi = 0, chuer = 0;
    int a1 = 0, a2 = 0, a3 = 0, b1 = 0;
    int zhangsan = 0, zhouyi = 0, wuer = 0, lisi = 0, zhengwu = 0, fengliu = 0, chenqi = 0, wangwu = 0,
        qianqi = 0, sunba = 0;
    PresetSchool() {
        chuyi = fx.addGrade(QStringLiteral("初一"));
        chuer = fx.addGrade(QStringLiteral("初二"));
        a1 = fx.addClass(chuyi, QStringLiteral("1班"));
        a2 = fx.addClass(chuyi, QStringLiteral("2班"));
        a3 = fx.addClass(chuyi, QStringLiteral("3班"));
        b1 = fx.addClass(chuer, QStringLiteral("1班"));
        fx.setItems({{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}});
        const QString g1 = QStringLiteral("初一");
        auto add = [&](const char* name, const char* sex, int score, int ban, const QString& grade,
                       int state = 0) {
            return fx.addStudent(QString::fromUtf8(name), grade, {QString::fromUtf8(sex), score}, ban, state);
        };
        zhangsan = add("张三", "男", 900, a1, g1);
        zhouyi = add("周一", "女", 700, a1, g1);
        wuer = add("吴二", "男", 600, a1, g1);
        lisi = add("李四", "女", 800, a2, g1);
        zhengwu = add("郑五", "男", 650, a2, g1);
        fengliu = add("冯六", "女", 750, a2, g1);
        chenqi = add("陈七", "男", 820, a3, g1);
        wangwu = add("王五", "男", 610, 0, g1);
        qianqi = add("钱七", "男", 880, b1, QStringLiteral("初二"));
        sunba = add("孙八", "女", 500, a1, g1, 1);
        fx.store().closeData();
    }
};

// A main window over the school, open.
struct PresetCase : ::testing::Test {
    PresetSchool school;
    TempDir program;
    Shell s{program.root()};
    void SetUp() override { ASSERT_TRUE(s.w->openTask(school.fx.path())); }
    Database& db() { return s.w->store().db(); }
    WorkingSet& ws() { return s.w->workingSet(); }
    int intOf(const QString& sql, const QVariantList& binds = {}) { return db().scalarInt(sql, binds); }
    int classOf(int stuId) { return intOf(QStringLiteral("select banId from stu where stuId=?"), {stuId}); }
    int teshu(int stuId, const char* field) {
        return intOf(QStringLiteral("select coalesce(max(%1),0) from teshu where stuId=?")
                         .arg(QString::fromLatin1(field)),
                     {stuId});
    }
    int teshuRows(int stuId) {
        return intOf(QStringLiteral("select count(*) from teshu where stuId=?"), {stuId});
    }
};

// Runs `act` on the modal window that the next step opens (from a zero-delay timer), then runs the step.
// Returns whether a modal window of that type was seen.
template <class Window>
bool onNextModal(const std::function<void()>& step, const std::function<void(Window*)>& act) {
    bool seen = false;
    QTimer timer;  // stopped when the step opened no modal window
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<Window*>(QApplication::activeModalWidget())) {
            seen = true;
            act(w);
        }
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible())
            d->reject();
    });
    timer.start(0);
    step();
    timer.stop();
    return seen;
}

}  // namespace qhfb::test
