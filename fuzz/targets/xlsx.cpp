// The .xlsx reader: a workbook file, or parts packed into one without compression.
#include "FuzzSupport.h"
#include "FuzzTargets.h"

using namespace qhfb;

int qhfb::fuzz::xlsx(const uint8_t* data, size_t size) {
    const fuzz::InputKind kind = fuzz::kindOf(data, size);
    if (kind == fuzz::InputKind::File ? !(size >= 2 && data[0] == 'P') : kind != fuzz::InputKind::XlsxParts)
        return -1;  // not an .xlsx input: kept out of the corpus
    const QString path = fuzz::writeWorkbook(data, size);
    if (path.isEmpty()) return 0;
    const SheetReadResult r = readFirstSheet(path);
    if (!r.ok && r.error.isEmpty()) abort();  // a refusal always says why
    size_t chars = 0;
    for (int row = 1; row <= std::min(r.sheet.rowCount(), 200); ++row)
        for (int col = 1; col <= std::min(r.sheet.columnCount(), 50); ++col) chars += r.sheet.text(row, col).size();
    (void)chars;
    return 0;
}
