#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <vector>

#include "ShellTestSupport.h"
#include "exchange/Workbook.h"
#include "shell/imports/ImportWindows.h"
#include "support/SheetTestSupport.h"

// Failed expectations print texts readably.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace qhfb::test {

// Runs `fn` as soon as `window` shows (a modal window opened by the next click), then closes the
// window if `fn` left it open, so that a failed expectation never leaves a test waiting.
inline void whenShown(QWidget* window, std::function<void()> fn) {
    auto* timer = new QTimer(window);
    timer->setInterval(5);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [timer, window, fn, waited] {
        if (!window->isVisible()) {
            if (++*waited > 2000) timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        fn();
        if (window->isVisible()) window->close();
    });
    timer->start();
}

// A workbook from rows of texts (row 1 first); empty texts stay empty cells.
inline bool writeSheet(const QString& path, const std::vector<QStringList>& rows,
                       WorkbookBuilder::Format format = WorkbookBuilder::Format::Xlsx) {
    WorkbookBuilder b;
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty()) b.setText(r + 1, c + 1, rows[r][c]);
    return b.save(path, format);
}

inline QStringList cells(const char* utf8) { return S(utf8).split(QLatin1Char(','), Qt::KeepEmptyParts); }

inline ImportWindows* importWindows(MainWindow& w) {
    return w.findChild<ImportWindows*>(QStringLiteral("ImportWindows"));
}

}  // namespace qhfb::test
