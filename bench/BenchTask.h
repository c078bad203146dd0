#pragma once

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <random>
#include <vector>

#include "support/TaskFixture.h"
#include "taskstore/Database.h"

namespace qhfb::bench {

// The school the benchmarks measure: two grades of 20 classes, 10,000 students, 10 items (性别, six
// scores, a counted level and two free texts), filled from a fixed seed.
struct SchoolOptions {
    int students = 10000;
    bool divided = false;  // put students into classes, with a few undivided and a few deleted
};

inline void buildSchool(test::TaskFixture& task, const SchoolOptions& opt = {}) {
    const QStringList grades{QStringLiteral("初一"), QStringLiteral("初二")};
    std::vector<std::vector<int>> classes;
    for (const QString& g : grades) {
        const int j = task.addGrade(g);
        classes.emplace_back();
        for (int c = 1; c <= 20; ++c)
            classes.back().push_back(task.addClass(j, QStringLiteral("%1班").arg(c)));
    }
    QList<schema::ItemDef> items{{QStringLiteral("性别"), 1, 1}};
    for (int i = 0; i < 6; ++i) items.append({QStringLiteral("科目%1").arg(i + 1), 2, i + 2});
    items.append({QStringLiteral("等次"), 3, 8});
    items.append({QStringLiteral("特长"), 3, 9999});
    items.append({QStringLiteral("备注"), 3, 9999});
    task.setItems(items);
    QRandomGenerator rng(42);
    Transaction tx(task.db());
    for (int s = 0; s < opt.students; ++s) {
        QVariantList v{rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女")};
        for (int i = 0; i < 6; ++i) v << int(rng.bounded(1001));
        v << QString(QChar('A' + rng.bounded(4))) << QStringLiteral("无") << QString();
        const int g = s % 2;
        int ban = 0, state = 0;
        if (opt.divided) {
            ban = s % 97 == 0 ? 0 : classes[g][rng.bounded(20)];
            state = s % 101 == 0 ? 1 : 0;
        }
        task.addStudent(QStringLiteral("学生%1").arg(s), grades[g], v, ban, state);
    }
    tx.commit();
}

// One grade 初一 of `classes` classes and `students` undivided students: 性别, three scores around 75
// with one decimal (stored times ten), a counted level A-D and a free text, drawn from `seed`.
inline void buildRandomGrade(test::TaskFixture& fx, int students, int classes, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Transaction tx(fx.db());
    fx.addGrade(QStringLiteral("初一"));
    std::vector<int> cls;
    for (int k = 0; k < classes; ++k) cls.push_back(fx.addClass(1, QStringLiteral("%1班").arg(k + 1)));
    fx.setItems({{QStringLiteral("性别"), 1, 1},
                 {QStringLiteral("语文"), 2, 2},
                 {QStringLiteral("数学"), 2, 3},
                 {QStringLiteral("英语"), 2, 4},
                 {QStringLiteral("等次"), 3, 5},
                 {QStringLiteral("说明"), 3, 9999}});
    const QStringList levels{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                             QStringLiteral("D")};
    for (int i = 0; i < students; ++i) {
        // Scores around 75 with one decimal, stored times ten.
        auto score = [&] { return std::clamp(750 + pick(301) - 150 + pick(301) - 150, 0, 1000); };
        fx.addStudent(QStringLiteral("学生%1").arg(i), QStringLiteral("初一"),
                      {pick(2) ? QStringLiteral("男") : QStringLiteral("女"), score(), score(), score(),
                       levels[pick(4)], QStringLiteral("备注")},
                      0);
    }
    tx.commit();
}

}  // namespace qhfb::bench
