/*
 * Classifies number formats as date, time or both, and turns date serial numbers into text.
 * `dateKindOf` decides by the built-in format id first and otherwise scans the first section of
 * the format code, ignoring quoted text, escaped characters and bracketed parts except
 * elapsed-time ones. `dateText` splits a serial into whole days and rounded seconds, maps the days
 * onto the 1900 or 1904 calendar, and prints only the parts the kind asks for. Serials it cannot
 * place fall back to `numberText`.
 */
#include <QDate>
#include <cmath>

#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

DateKind dateKindOf(int numFmtId, const QString& code) {
    // Built-in formats: dates, times, date and time, and the East Asian date formats.
    if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 36) ||
        (numFmtId >= 50 && numFmtId <= 58))
        return DateKind::Date;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47)) return DateKind::Time;
    if (numFmtId == 22) return DateKind::DateTime;
    // A custom id with no code, or the General code, is a plain number.
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0) return DateKind::None;
    // A format code of our own: look at the letters outside quotes, brackets and escapes.
    bool date = false, time = false;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (quoted) {
            // The closing quote ends the quoted run and is itself skipped, so letters such as the
            // d in "\"days\"" never count.
            quoted = ch != u'"';
            continue;
        }
        if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            // Each of these makes the next character literal or padding, so that character is
            // stepped over: "\\d" does not mark a date.
            ++i;
        } else if (ch == u'[') {
            // [h] and [mm] are elapsed times; colours and conditions are not formats.
            const QString inner = code.mid(i + 1, code.indexOf(u']', i) - i - 1).toLower();
            // [h], [mm] and [ss] mark a time; a bracket starting with another letter, such as
            // [Red], marks nothing.
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's')) time = true;
            ++bracket;
        } else if (ch == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            const QChar c = ch.toLower();
            // The letter m alone is not counted, since it means month next to a date and minutes
            // next to a time.
            if (c == u'y' || c == u'd' || ch == u'年' || ch == u'月' || ch == u'日') date = true;
            if (c == u'h' || c == u's' || ch == u'时' || ch == u'秒') time = true;
            // Later sections (for negative numbers, zero, text) cannot change the kind.
            if (c == u';') break;  // the first section decides
        }
    }
    if (date && time) return DateKind::DateTime;
    if (date) return DateKind::Date;
    if (time) return DateKind::Time;
    return DateKind::None;
}

QString dateText(double serial, DateKind kind, bool date1904) {
    // Negative, infinite or NaN serials, and those above the upper bound, show as plain numbers.
    if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial > 2958466)
        return numberText(serial);
    double days = std::floor(serial);
    // For example, 45536.5 gives days 45536 and seconds 43200, so the time is 12:00:00.
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    // A fraction just below one rounds to 86400 seconds; it rolls into the next day, so the time
    // reads 00:00:00 and never 24:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else {
        // The 1900 system counts a 29 February 1900 that never was.
        date =
            days < 60 ? QDate(1899, 12, 31).addDays(qint64(days)) : QDate(1899, 12, 30).addDays(qint64(days));
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    switch (kind) {
        case DateKind::Date:
            return date.toString(QStringLiteral("yyyy-MM-dd"));
        case DateKind::Time:
            return time;
        // DateTime lands here.
        default:
            return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time;
    }
}

}  // namespace qhfb::workbook
