/*
 * Holds helpers shared by the import windows. They match grade and class names of the task file,
 * bound the sheet size, parse score texts into whole tenths, open the first sheet, confirm a file
 * replacement and write one teshu field. TaskNames is loaded once and then only searched.
 * scoreTenths turns sheet scores into the integers that are stored and compared.
 */
#include "exchange/ImportShared.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "common/Prompts.h"
#include "exchange/Workbook.h"
#include "taskstore/Database.h"

namespace qhfb {

bool mayReplaceFile(const QString& path, Prompts& prompts, const QString& title) {
    if (!QFileInfo::exists(path)) return true;
    // Cancel is the default answer, and any answer but OK keeps the file.
    return prompts.ask(title, QStringLiteral("“%1”已存在，要替换它吗？").arg(QFileInfo(path).fileName()),
                       Prompts::Buttons::OkCancel, Prompts::Answer::Cancel) == Prompts::Answer::Ok;
}

// Both lists are read in ascending id, so each lookup below returns the lowest id when a name
// repeats.
TaskNames TaskNames::load(Database& db) {
    TaskNames names;
    for (Query q = db.query(QStringLiteral("select jiid, jiName from ji order by jiid")); q.next();)
        names.grades.push_back({q.intValue(0), q.text(1)});
    for (Query q = db.query(QStringLiteral("select banid, jiid, banName from ban order by banid")); q.next();)
        names.classes.push_back({q.intValue(0), q.intValue(1), q.text(2)});
    return names;
}

int TaskNames::gradeId(const QString& name) const {
    for (const Grade& g : grades)
        if (g.name == name) return g.id;
    return 0;
}

int TaskNames::classId(int gradeId, const QString& name) const {
    // Grade id 0, which gradeId returns for an unknown name, matches no class.
    if (gradeId <= 0) return 0;
    for (const Class& c : classes)
        if (c.gradeId == gradeId && c.name == name) return c.id;
    return 0;
}

bool TaskNames::hasClassNamed(const QString& name) const {
    for (const Class& c : classes)
        if (c.name == name) return true;
    return false;
}

QString TaskNames::gradeName(int id) const {
    for (const Grade& g : grades)
        if (g.id == id) return g.name;
    return {};
}

QString TaskNames::className(int id) const {
    for (const Class& c : classes)
        if (c.id == id) return c.name;
    return {};
}

QString sheetTooLarge(qint64 rows, qint64 cols) {
    return QStringLiteral("表格太大（%1行、%2列），一次最多能导入%3个单元格，请分成几个表格再导入。")
        .arg(rows)
        .arg(cols)
        .arg(kMaxImportCells);
}

std::optional<int> scoreTenths(const QString& text, TenthsRounding rounding) {
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    constexpr qint64 kLimit = std::numeric_limits<int>::max();
    const QRegularExpressionMatch m = plain.match(text);
    if (m.hasMatch()) {
        const QString whole = m.captured(2);
        const QString frac = m.captured(3);
        // Texts with no digit at all, such as "", "-" or ".", are not numbers. ".5" reads as 5
        // tenths and "7." as 70.
        if (whole.isEmpty() && frac.isEmpty()) return std::nullopt;
        qint64 tenths = 0;
        for (QChar c : whole) {
            tenths = tenths * 10 + c.digitValue();
            // The limit is checked after each whole digit, so a long run of digits stops before
            // overflowing. The tenths digit is added next and checked again below.
            if (tenths > kLimit) return std::nullopt;
        }
        tenths = tenths * 10 + (frac.isEmpty() ? 0 : frac.at(0).digitValue());
        // Only the digits after the first decimal decide the rounding: 85.35 gives 853, which is
        // odd, so 854, while 85.251 gives 853. The sign is applied afterwards, so rounding acts on
        // the magnitude. Truncate simply drops those digits.
        if (rounding == TenthsRounding::HalfEven && frac.size() > 1) {
            const QString rest = frac.mid(1);
            const int first = rest.at(0).digitValue();
            bool beyond = false;
            for (int i = 1; i < rest.size(); ++i) beyond = beyond || rest.at(i) != QLatin1Char('0');
            if (first > 5 || (first == 5 && beyond) || (first == 5 && !beyond && tenths % 2 == 1)) ++tenths;
        }
        if (tenths > kLimit) return std::nullopt;
        return int(m.captured(1) == QLatin1String("-") ? -tenths : tenths);
    }
    // Other forms, such as exponents, parse in the C locale with group separators refused.
    // nearbyint rounds in the current rounding mode, which by default is to nearest even.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double scaled = v * 10.0;
    const double r = rounding == TenthsRounding::Truncate ? std::trunc(scaled) : std::nearbyint(scaled);
    if (std::fabs(r) > double(kLimit)) return std::nullopt;
    return int(r);
}

bool openImportSheet(const QString& path, Prompts& prompts, SheetData* sheet) {
    SheetReadResult r = readFirstSheet(path);
    if (!r.ok) {
        prompts.message(r.error);
        return false;
    }
    *sheet = std::move(r.sheet);
    return true;
}

void setTeshuField(Database& db, int stuId, const QString& field, int value) {
    const QVariant rowid =
        db.scalar(QStringLiteral("select rowid from teshu where stuId=? limit 1"), {stuId});
    // An inserted record sets only stuId and the named field. "First" means whichever record the
    // query returns first.
    if (rowid.isNull())
        db.exec(QStringLiteral("insert into teshu(stuId,%1) values(?,?)").arg(field), {stuId, value});
    else
        db.exec(QStringLiteral("update teshu set %1=? where rowid=?").arg(field), {value, rowid});
}

}  // namespace qhfb
