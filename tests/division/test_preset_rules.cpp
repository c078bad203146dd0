// Apart, same-name and together groups against members already fixed in a class, and the check of
// every preset after a division, with the classes worked out by hand from listed draws.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "division/DivisionRun.h"
#include "division/PresetCheck.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// A grade 初一 of n students (gender, one score) over `classes` classes, all undivided.
struct Grade {
    test::TaskFixture task;
    std::vector<int> cls, ids;
    Grade(int n, int classes) {
        Transaction tx(task.db());
        const int g = task.addGrade(QStringLiteral("初一"));
        for (int k = 0; k < classes; ++k) cls.push_back(task.addClass(g, QStringLiteral("%1班").arg(k + 1)));
        task.setItems({{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}});
        for (int i = 0; i < n; ++i)
            ids.push_back(
                task.addStudent(QStringLiteral("生%1").arg(i), QStringLiteral("初一"),
                                {i % 2 ? QStringLiteral("男") : QStringLiteral("女"), 500 + (i * 37) % 500}));
        tx.commit();
    }
    int banOf(int stu) {
        return task.db().scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stu});
    }
    RunResult divide(RandomSource& random) {
        WorkingSet ws;
        ws.loadAll(task.db());
        return runDivision(ws, task.db(), {1}, random);
    }
};

QStringList texts(const std::vector<UnmetPreset>& unmet) {
    QStringList out;
    for (const UnmetPreset& u : unmet) out << u.text;
    return out;
}

}  // namespace

// Draws in order: the rotation, one start per together group of the grade, the deal's start, one
// start per group number (apart or not) and per same-name group, the layer start. A listed x
// answers 1 + x mod n, so 0 is 1 and 1 is 2.
TEST(PresetRules, GroupsPassOverClassesOfFixedMembers) {
    struct Case {
        const char* what;
        int classes;
        std::vector<std::uint64_t> draws;
        std::function<void(Grade&)> presets;
        std::map<int, int> expected;  // student index -> class index
    };
    const std::vector<Case> cases{
        {"the start falls on the pre-assigned member's class: the next class instead",
         4,
         {0, 0, 1, 0},  // rotation 1234, apart start 2: position 3 is taken, so 4
         [](Grade& g) {
             g.task.addMarks(g.ids[5], g.cls[2], 0, 0);
             g.task.addGroup(1, {g.ids[5], g.ids[19]}, false);
         },
         {{5, 2}, {19, 3}}},
        {"a turned rotation: positions name classes through it",
         3,
         {1, 0, 0,
          0},  // rotation 2 3 1, apart start 1: position 2 (class 3) taken, 3 (class 1), then 1 (class 2)
         [](Grade& g) {
             g.task.addMarks(g.ids[0], g.cls[2], 0, 0);
             g.task.addGroup(1, {g.ids[0], g.ids[1], g.ids[2]}, false);
         },
         {{0, 2}, {1, 0}, {2, 1}}},
        {"more members than classes: once every class is taken the walk goes on as before",
         2,
         {0, 0, 0, 0},  // apart start 1: position 2 is free, then 1 is taken but no class is free
         [](Grade& g) {
             g.task.addMarks(g.ids[0], g.cls[0], 0, 0);
             g.task.addGroup(1, {g.ids[0], g.ids[1], g.ids[2]}, false);
         },
         {{0, 0}, {1, 1}, {2, 0}}},
        {"same-name students likewise",
         3,
         {0, 0, 0, 0},  // same-name start 1: position 2 is taken, so 3
         [](Grade& g) {
             g.task.db().exec(QStringLiteral("update stu set 姓名='同名' where stuId in (?,?)"),
                              {g.ids[3], g.ids[4]});
             g.task.addMarks(g.ids[3], g.cls[1], 0, 0);
         },
         {{3, 1}, {4, 2}}},
        {"together groups tied by an apart group take different classes",
         3,
         {0, 1, 1, 0, 0, 0, 0, 0},  // both reservations start at 2; the second passes on to 3
         [](Grade& g) {
             g.task.addGroup(1, {g.ids[7], g.ids[8]}, true);
             g.task.addGroup(2, {g.ids[14], g.ids[15]}, true);
             g.task.addGroup(3, {g.ids[7], g.ids[14]}, false);
         },
         {{7, 1}, {8, 1}, {14, 2}, {15, 2}}},
        {"untied together groups may share a class",
         3,
         {0, 1, 1, 0, 0, 0, 0},
         [](Grade& g) {
             g.task.addGroup(1, {g.ids[7], g.ids[8]}, true);
             g.task.addGroup(2, {g.ids[14], g.ids[15]}, true);
         },
         {{7, 1}, {8, 1}, {14, 1}, {15, 1}}},
        {"a tied group with nowhere else to go takes the class after all",
         2,
         {0, 0, 0, 0, 0, 0, 0, 0},  // quotas 5 and 5; 生3 is kept out of 2班
         [](Grade& g) {
             g.task.addGroup(1, {g.ids[0], g.ids[1]}, true);
             g.task.addGroup(2, {g.ids[2], g.ids[3]}, true);
             g.task.addGroup(3, {g.ids[0], g.ids[2]}, false);
             g.task.addMarks(g.ids[3], 0, g.cls[1], 0);
         },
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        Grade g(c.classes == 2 ? 10 : 30, c.classes);
        c.presets(g);
        ListedDraws draws(c.draws);
        g.divide(draws);
        EXPECT_EQ(draws.used(), c.draws.size()) << c.what;
        for (const auto& [student, klass] : c.expected)
            EXPECT_EQ(g.banOf(g.ids[static_cast<size_t>(student)]), g.cls[static_cast<size_t>(klass)])
                << c.what << ": 生" << student;
    }
}

TEST(PresetRules, TheRunReportsWhatItCouldNotKeep) {
    // The last case above: both together groups in 1班, so the apart pair shares it.
    Grade g(10, 2);
    g.task.addGroup(1, {g.ids[0], g.ids[1]}, true);
    g.task.addGroup(2, {g.ids[2], g.ids[3]}, true);
    g.task.addGroup(3, {g.ids[0], g.ids[2]}, false);
    g.task.addMarks(g.ids[3], 0, g.cls[1], 0);
    ListedDraws draws({0});
    const RunResult r = g.divide(draws);
    EXPECT_EQ(texts(r.unmet), QStringList{QStringLiteral("未满足 初一: 不同班 生0、生2 同在 1班")});
}

// Every kind of preset against classes set by hand: 初一 1班 (cap 3) 甲 乙 丙 丁 张伟 张伟, 2班 戊 己
// 庚, 3班 辛 壬, 癸 held back; 初二 1班 子.
TEST(PresetRules, CheckFindsEveryKindOfUnmetPreset) {
    test::TaskFixture fx;
    const int j1 = fx.addGrade(QStringLiteral("初一"));
    const int j2 = fx.addGrade(QStringLiteral("初二"));
    const int b1 = fx.addClass(j1, QStringLiteral("1班"), 3);
    const int b2 = fx.addClass(j1, QStringLiteral("2班"));
    const int b3 = fx.addClass(j1, QStringLiteral("3班"));
    const int c1 = fx.addClass(j2, QStringLiteral("1班"));
    const int c2 = fx.addClass(j2, QStringLiteral("2班"));
    fx.setItems({{QStringLiteral("性别"), 1, 1}});
    std::map<QString, int> id;
    auto add = [&](const char* name, int ban, const char* grade = "初一") {
        const int s = fx.addStudent(QString::fromUtf8(name), QString::fromUtf8(grade), {}, ban);
        id[QString::fromUtf8(name)] = s;
        return s;
    };
    for (const char* n : {"甲", "乙", "丙", "丁"}) add(n, b1);
    add("张伟", b1);
    add("张伟", b1);
    for (const char* n : {"戊", "己", "庚"}) add(n, b2);
    for (const char* n : {"辛", "壬"}) add(n, b3);
    add("癸", 0);
    add("子", c1, "初二");
    auto s = [&](const char* n) { return id.at(QString::fromUtf8(n)); };
    fx.addMarks(s("甲"), b2, 0, 0);                      // pre-assigned elsewhere: unmet
    fx.addMarks(s("戊"), b2, 0, 0);                      // met
    fx.addMarks(s("己"), 0, b2, 0);                      // kept out of the class it is in: unmet
    fx.addMarks(s("辛"), 0, b1, 0);                      // met
    fx.addMarks(s("癸"), b1, b3, 1);                     // held back: takes no part
    fx.addMarks(s("子"), c2, 0, 0);                      // another grade's
    fx.addGroup(1, {s("乙"), s("戊"), s("辛")}, true);   // split over three classes
    fx.addGroup(2, {s("丙"), s("丁")}, true);            // met
    fx.addGroup(3, {s("戊"), s("庚"), s("壬")}, false);  // 戊 and 庚 share 2班
    fx.addGroup(4, {s("甲"), s("辛"), s("癸")}, false);  // met (癸 is held back)
    fx.addGroup(5, {s("癸"), s("壬")}, true);            // 癸 takes no part
    WorkingSet ws;
    ws.loadAll(fx.db());
    EXPECT_EQ(texts(unmetPresets(ws, fx.db(), j1)),
              (QStringList{QStringLiteral("未满足 初一: 预分班 甲 应在 2班，现在 1班"),
                           QStringLiteral("未满足 初一: 不分班至 己 在 2班"),
                           QStringLiteral("未满足 初一: 同班 乙、戊、辛 分在 1班、2班、3班"),
                           QStringLiteral("未满足 初一: 不同班 戊、庚 同在 2班"),
                           QStringLiteral("未满足 初一: 同名 张伟 2人同在 1班"),
                           QStringLiteral("未满足 初一: 人数上限 1班 有 6 人，上限 3 人")}));
    EXPECT_EQ(texts(unmetPresets(ws, fx.db(), j2)),
              QStringList{QStringLiteral("未满足 初二: 预分班 子 应在 2班，现在 1班")});
}

// Generated grades where apart groups have pre-assigned members (never two in one class): every
// breach left is one no class could avoid, that is, every class of the grade holds a member.
TEST(PresetRules, ApartGroupsWithFixedMembersKeepApartWhereAClassIsFree) {
    for (int classes = 2; classes <= 6; ++classes) {
        Grade g(4 * classes + 20, classes);
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::mt19937 rng(seed * 31 + static_cast<unsigned>(classes));
            auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            std::set<int> used;
            auto fresh = [&] {
                for (;;) {
                    const int s = g.ids[static_cast<size_t>(pick(static_cast<int>(g.ids.size())))];
                    if (used.insert(s).second) return s;
                }
            };
            std::vector<std::vector<int>> groups;
            Transaction tx(g.task.db());
            g.task.db().exec(QStringLiteral("delete from teshu"));
            g.task.db().exec(QStringLiteral("delete from tong"));
            int z = 0;
            for (int n = 0; n < 3; ++n) {
                std::vector<int> members;
                const int size = 2 + pick(classes);
                std::vector<int> free = g.cls;
                for (int k = 0; k < size; ++k) {
                    const int s = fresh();
                    members.push_back(s);
                    if (!free.empty() && pick(3) == 0) {  // pre-assigned, to a class no other member is
                        const size_t at = static_cast<size_t>(pick(static_cast<int>(free.size())));
                        g.task.addMarks(s, free[at], 0, 0);
                        free.erase(free.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                }
                g.task.addGroup(++z, members, false);
                groups.push_back(members);
            }
            // A together pair tied to a free student by an apart group, so reservations take part too.
            const int a = fresh(), b = fresh(), c = fresh();
            g.task.addGroup(++z, {a, b}, true);
            g.task.addGroup(++z, {a, c}, false);
            groups.push_back({a, c});
            tx.commit();
            SeededRandom random(seed);
            g.divide(random);
            for (const std::vector<int>& members : groups) {
                std::map<int, int> count;
                for (const int m : members) ++count[g.banOf(m)];
                if (count.size() == static_cast<size_t>(classes)) continue;
                for (const auto& [klass, n] : count)
                    EXPECT_EQ(n, 1) << classes << " classes, seed " << seed << ", class " << klass;
            }
        }
    }
}
