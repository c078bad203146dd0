#include <QFile>
#include <cmath>

#include "exchange/Workbook.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb {

QString SheetData::text(int row, int col) const { return cells_.value(key(row, col)); }

bool SheetData::isEmpty(int row, int col) const { return !cells_.contains(key(row, col)); }

void SheetData::setText(int row, int col, const QString& text) {
    if (row < 1 || col < 1) return;
    // A cell holding an empty text looks empty to a person, and is empty here.
    if (text.isEmpty()) {
        cells_.remove(key(row, col));
        return;
    }
    cells_.insert(key(row, col), text);
    rows_ = std::max(rows_, row);
    cols_ = std::max(cols_, col);
}

SheetReadResult readFirstSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return workbook::readFailure(workbook::kNoFile);
    const QByteArray head = file.read(8);
    file.close();
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return workbook::readXls(path);
    if (head.startsWith("PK")) return workbook::readXlsx(path);
    return workbook::readFailure(workbook::kNotWorkbook);
}

namespace workbook {

QString numberText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("#NUM!");
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        if (value == 0) return QStringLiteral("0");
        return QString::number(qint64(value));
    }
    // Fifteen significant digits, as a General cell shows them; trailing zeros dropped.
    return QString::number(value, 'g', 15);
}

}  // namespace workbook
}  // namespace qhfb
