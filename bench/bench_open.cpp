// Opening a task file of 10,000 students with 10 items and loading the division working set.
#include <QRandomGenerator>
#include <cstdio>

#include "BenchUtil.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

using namespace qhfb;

int main() {
    test::TaskFixture task;
    const QStringList grades{QStringLiteral("初一"), QStringLiteral("初二")};
    for (const QString& g : grades) {
        const int j = task.addGrade(g);
        for (int c = 1; c <= 20; ++c) task.addClass(j, QStringLiteral("%1班").arg(c));
    }
    QList<schema::ItemDef> items{{QStringLiteral("性别"), 1, 1}};
    for (int i = 0; i < 6; ++i) items.append({QStringLiteral("科目%1").arg(i + 1), 2, i + 2});
    items.append({QStringLiteral("等次"), 3, 8});
    items.append({QStringLiteral("特长"), 3, 9999});
    items.append({QStringLiteral("备注"), 3, 9999});
    task.setItems(items);
    QRandomGenerator rng(42);
    {
        Transaction tx(task.db());
        for (int s = 0; s < 10000; ++s) {
            QVariantList v{rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女")};
            for (int i = 0; i < 6; ++i) v << int(rng.bounded(1001));
            v << QString(QChar('A' + rng.bounded(4))) << QStringLiteral("无") << QString();
            task.addStudent(QStringLiteral("学生%1").arg(s), grades[s % 2], v);
        }
        tx.commit();
    }
    const double ms = bench::medianMs(7, [&] {
        task.reopen();
        WorkingSet ws;
        ws.loadAll(task.db());
    });
    std::printf("open + load working set, 10000 students, 10 items: median %.1f ms\n", ms);
    return 0;
}
