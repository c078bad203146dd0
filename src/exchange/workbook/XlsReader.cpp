// Reading the first worksheet of an Excel 97-2003 (.xls) workbook with freexl.

#include <freexl.h>

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <memory>

#include "exchange/workbook/CompoundFile.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

namespace {

constexpr quint16 kRecFilePass = 0x002F;
constexpr quint16 kRecDimensions = 0x0200;

// Walks the BIFF records of the workbook stream before freexl sees it: a sheet whose declared size
// would make freexl allocate a huge cell table is refused, and so is an encrypted workbook.
QString checkRecords(const QByteArray& stream) {
    qint64 at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 len = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        const char* body = stream.constData() + at + 4;
        if (at + 4 + len > stream.size()) break;
        if (type == kRecFilePass) return kEncrypted;
        if (type == kRecDimensions) {
            qint64 rows = 0, cols = 0;
            if (len >= 14) {
                rows = qint64(qFromLittleEndian<quint32>(body + 4)) - qFromLittleEndian<quint32>(body);
                cols = qint64(qFromLittleEndian<quint16>(body + 10)) - qFromLittleEndian<quint16>(body + 8);
            } else if (len >= 10) {
                rows = qint64(qFromLittleEndian<quint16>(body + 2)) - qFromLittleEndian<quint16>(body);
                cols = qint64(qFromLittleEndian<quint16>(body + 6)) - qFromLittleEndian<quint16>(body + 4);
            }
            if (rows > 65536 || cols > 256 || rows * cols > 4 * kMaxFilledCells) return kTooLarge;
        }
        at += 4 + len;
    }
    return {};
}

struct FreexlHandle {
    const void* handle = nullptr;
    ~FreexlHandle() {
        if (handle) freexl_close(handle);
    }
};

}  // namespace

SheetReadResult readXls(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return readFailure(kNoFile);
    if (file.size() > kMaxFileBytes) return readFailure(kTooLarge);
    const QByteArray bytes = file.readAll();
    file.close();

    const CompoundStream stream =
        readCompoundStream(bytes, QStringLiteral("Workbook"), QStringLiteral("Book"));
    if (!stream.ok) return readFailure(stream.error);
    const QString refused = checkRecords(stream.data);
    if (!refused.isEmpty()) return readFailure(refused);

    // freexl cannot read a workbook stream kept in the mini stream (small files written by some
    // tools); such a stream is copied into a compound file of our own where it is a regular stream.
    QString readPath = path;
    QTemporaryFile copy;
    if (stream.inMiniStream) {
        if (!copy.open()) return readFailure(kNoFile);
        copy.write(writeCompoundFile(QStringLiteral("Workbook"), stream.data));
        copy.close();
        readPath = copy.fileName();
    }

    FreexlHandle xls;
    const int rc = freexl_open(QFile::encodeName(readPath).constData(), &xls.handle);
    if (rc != FREEXL_OK) return readFailure(rc == FREEXL_FILE_NOT_FOUND ? kNoFile : kDamaged);
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return readFailure(kEncrypted);
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        return readFailure(kNoSheet);
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK) return readFailure(kNoSheet);
    unsigned int rows = 0;
    unsigned short cols = 0;
    // freexl gives counts here, not last indexes.
    if (freexl_worksheet_dimensions(xls.handle, &rows, &cols) != FREEXL_OK) return readFailure(kDamaged);

    SheetReadResult result;
    qint64 filled = 0;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(xls.handle, r, c, &cell) != FREEXL_OK) continue;
            QString text;
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = numberText(cell.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value) text = QString::fromUtf8(cell.value.text_value);
                    break;
                default:
                    break;
            }
            if (text.isEmpty()) continue;
            if (++filled > kMaxFilledCells) return readFailure(kTooLarge);
            result.sheet.setText(int(r) + 1, int(c) + 1, text);
        }
    }
    result.ok = true;
    return result;
}

}  // namespace qhfb::workbook
