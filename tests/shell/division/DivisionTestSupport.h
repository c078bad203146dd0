#pragma once

#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "shell/division/DivisionDialog.h"
#include "shell/division/SummaryWindow.h"
#include "shell/main/MainWindow.h"
#include "taskstore/Database.h"

namespace qhfb::test {

// The division window of a main window, prepared and shown without blocking.
inline DivisionDialog* openDivision(MainWindow& w,
                                    DivisionDialog::Face face = DivisionDialog::Face::Division) {
    auto* d = w.findChild<DivisionDialog*>();
    d->prepare(face);
    d->show();
    return d;
}

// Answers the modal summary each time it opens: `look` sees it open, then 再排一次 is pressed while
// `repeats` lasts, else 关闭.
struct SummaryWatch {
    QTimer timer;
    int opened = 0;
    int repeats = 0;
    std::function<void(SummaryWindow*)> look;
    explicit SummaryWatch(DivisionDialog* d) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, d] {
            SummaryWindow* s = d->summaryWindow();
            if (!s->isVisible()) return;
            ++opened;
            if (look) look(s);
            const char* button = repeats-- > 0 ? "repeatButton" : "closeButton";
            s->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        timer.start();
    }
};

// Class of every student (stuId -> banId, 0 when not divided).
inline QMap<int, int> classesOf(Database& db) {
    QMap<int, int> m;
    for (Query q = db.query(QStringLiteral("select stuId, coalesce(banId,0) from stu")); q.next();)
        m[q.intValue(0)] = q.intValue(1);
    return m;
}

}  // namespace qhfb::test
