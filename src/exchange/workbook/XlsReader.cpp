// Reading the first worksheet of an Excel 97-2003 (.xls) workbook with freexl.

#include <freexl.h>

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <memory>
#include <vector>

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

// A BIFF record of the workbook stream.
struct Record {
    quint16 type = 0;
    const char* body = nullptr;
    int len = 0;
};

class RecordWalker {
public:
    RecordWalker(const QByteArray& stream, qint64 at) : s_(&stream), at_(at) {}
    bool next(Record* r) {
        if (at_ < 0 || at_ + 4 > s_->size()) return false;
        r->type = qFromLittleEndian<quint16>(s_->constData() + at_);
        r->len = qFromLittleEndian<quint16>(s_->constData() + at_ + 2);
        if (at_ + 4 + r->len > s_->size()) return false;
        r->body = s_->constData() + at_ + 4;
        at_ += 4 + r->len;
        return true;
    }

private:
    const QByteArray* s_;
    qint64 at_;
};

QString errorText(quint8 code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        default:
            return QStringLiteral("#N/A");
    }
}

// Characters of a BIFF8 string body: 8-bit (compressed) or UTF-16 per the option byte.
QString biffChars(const char* p, int available, int count, bool wide) {
    count = std::min(count, wide ? available / 2 : available);
    if (count <= 0) return {};
    if (wide) return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), count);
    return QString::fromLatin1(p, count);
}

// freexl leaves out formula cells and reads booleans as numbers; this walk over the first sheet of
// a BIFF8 workbook gives each formula its cached value (number, text, TRUE/FALSE, error) and each
// boolean or error cell its shown text. Cells are rows and columns from 1.
void readFormulaResults(const QByteArray& stream, SheetData* sheet) {
    RecordWalker globals(stream, 0);
    Record r;
    if (!globals.next(&r) || r.type != 0x0809 || r.len < 4 || qFromLittleEndian<quint16>(r.body) != 0x0600)
        return;  // only BIFF8 workbooks
    qint64 sheetAt = -1;
    while (globals.next(&r) && r.type != 0x000A) {
        if (r.type == 0x0085 && r.len >= 6 && r.body[5] == 0) {  // the first worksheet
            sheetAt = qFromLittleEndian<quint32>(r.body);
            break;
        }
    }
    if (sheetAt < 0) return;
    RecordWalker cells(stream, sheetAt);
    if (!cells.next(&r) || r.type != 0x0809) return;
    int stringRow = 0, stringCol = 0;  // a formula whose text result follows in a STRING record
    qint64 seen = 0;
    while (cells.next(&r) && r.type != 0x000A) {
        if (++seen > 4 * kMaxFilledCells) return;
        if (r.type == 0x0006 && r.len >= 20) {
            const int row = qFromLittleEndian<quint16>(r.body) + 1;
            const int col = qFromLittleEndian<quint16>(r.body + 2) + 1;
            const auto* v = reinterpret_cast<const uchar*>(r.body + 6);
            stringRow = 0;
            if (v[6] == 0xFF && v[7] == 0xFF) {
                switch (v[0]) {
                    case 0:
                        stringRow = row;
                        stringCol = col;
                        break;
                    case 1:
                        sheet->setText(row, col, v[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                        break;
                    case 2:
                        sheet->setText(row, col, errorText(v[2]));
                        break;
                    default:
                        sheet->setText(row, col, QString());
                        break;
                }
            } else {
                sheet->setText(row, col, numberText(qFromLittleEndian<double>(v)));
            }
        } else if (r.type == 0x0207 && stringRow > 0 && r.len >= 3) {
            const int count = qFromLittleEndian<quint16>(r.body);
            const bool wide = quint8(r.body[2]) & 0x01;
            QString text = biffChars(r.body + 3, r.len - 3, count, wide);
            // A long result continues in CONTINUE records, each starting with its own option byte.
            Record more;
            RecordWalker peek = cells;
            while (text.size() < count && peek.next(&more) && more.type == 0x003C && more.len >= 1) {
                text += biffChars(more.body + 1, more.len - 1, count - int(text.size()),
                                  quint8(more.body[0]) & 1);
                cells = peek;
            }
            sheet->setText(stringRow, stringCol, text);
            stringRow = 0;
        } else if (r.type == 0x0205 && r.len >= 8) {
            const int row = qFromLittleEndian<quint16>(r.body) + 1;
            const int col = qFromLittleEndian<quint16>(r.body + 2) + 1;
            const quint8 value = quint8(r.body[6]);
            if (r.body[7] == 0)
                sheet->setText(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            else
                sheet->setText(row, col, errorText(value));
        }
    }
}

// Reads the strings of a shared string table (SST and its CONTINUE records) in order. A string's
// characters may go on in the next record, which then starts with its own option byte; formatting
// runs and phonetic data are skipped.
class SstReader {
public:
    explicit SstReader(const std::vector<Record>& records) : recs_(records) {}
    bool atEnd() const { return rec_ >= recs_.size(); }
    bool u8(quint8* v) {
        if (!settle()) return false;
        *v = quint8(recs_[rec_].body[at_++]);
        return true;
    }
    bool u16(quint16* v) {
        quint8 lo = 0, hi = 0;
        if (!u8(&lo) || !u8(&hi)) return false;
        *v = quint16(lo | (hi << 8));
        return true;
    }
    bool u32(quint32* v) {
        quint16 lo = 0, hi = 0;
        if (!u16(&lo) || !u16(&hi)) return false;
        *v = lo | (quint32(hi) << 16);
        return true;
    }
    bool skip(quint32 n) {
        for (quint32 i = 0; i < n; ++i) {
            quint8 ignored = 0;
            if (!u8(&ignored)) return false;
        }
        return true;
    }
    bool chars(int count, bool wide, QString* out) {
        out->clear();
        while (out->size() < count) {
            if (at_ >= recs_[rec_].len) {
                // The characters go on in the next record, after its option byte.
                if (++rec_ >= recs_.size() || recs_[rec_].len < 1) return false;
                wide = quint8(recs_[rec_].body[0]) & 0x01;
                at_ = 1;
            }
            const Record& r = recs_[rec_];
            const int take = std::min(count - int(out->size()), (r.len - at_) / (wide ? 2 : 1));
            if (take <= 0) return false;
            *out += biffChars(r.body + at_, r.len - at_, take, wide);
            at_ += take * (wide ? 2 : 1);
        }
        return true;
    }

private:
    bool settle() {
        while (rec_ < recs_.size() && at_ >= recs_[rec_].len) {
            ++rec_;
            at_ = 0;
        }
        return rec_ < recs_.size();
    }
    const std::vector<Record>& recs_;
    size_t rec_ = 0;
    int at_ = 0;
};

QStringList readSst(const std::vector<Record>& records) {
    SstReader in(records);
    quint32 total = 0, unique = 0;
    QStringList strings;
    if (!in.u32(&total) || !in.u32(&unique)) return strings;
    for (quint32 i = 0; i < unique && i < quint32(kMaxFilledCells); ++i) {
        quint16 count = 0;
        quint8 options = 0;
        if (!in.u16(&count) || !in.u8(&options)) break;
        quint16 runs = 0;
        quint32 extra = 0;
        if ((options & 0x08) && !in.u16(&runs)) break;
        if ((options & 0x04) && !in.u32(&extra)) break;
        QString text;
        if (!in.chars(count, options & 0x01, &text) || !in.skip(4u * runs) || !in.skip(extra)) break;
        strings << text;
    }
    return strings;
}

constexpr quint16 kRecSst = 0x00FC;
constexpr quint16 kRecContinue = 0x003C;
constexpr quint16 kRecLabel = 0x0204;
constexpr quint16 kRecLabelSst = 0x00FD;
constexpr quint16 kRecBlank = 0x0201;
constexpr quint16 kRecUnused = 0x0FEF;  // no BIFF record has this id; freexl passes over it

// A text cell of the first worksheet, read here rather than by freexl.
struct OwnText {
    int row, col;
    QString text;
};

// freexl refuses a whole workbook that holds a zero-length string, although BIFF8 allows one and
// writers such as SheetJS use it for an empty text cell. Such strings are hidden from freexl in
// place, every record keeping its length so that no stream position moves: a LABEL cell of no
// characters becomes a BLANK cell; a shared string table holding an empty string is renamed to an
// unused record id, its LABELSST cells become BLANK cells, and the texts of the first worksheet's
// LABELSST cells are read here (into `own`). False when the stream needs no change.
bool hideEmptyStrings(QByteArray* stream, std::vector<OwnText>* own) {
    char* bytes = stream->data();  // detached once, so that the record bodies below stay valid
    auto typeAt = [&](qint64 pos) { return qFromLittleEndian<quint16>(bytes + pos); };
    auto setType = [&](qint64 pos, quint16 type) { qToLittleEndian<quint16>(type, bytes + pos); };
    struct Placed {
        qint64 pos;
        Record r;
    };
    std::vector<Placed> all;
    qint64 firstSheet = -1;
    for (qint64 at = 0; at + 4 <= stream->size();) {
        Record r;
        r.type = typeAt(at);
        r.len = qFromLittleEndian<quint16>(bytes + at + 2);
        if (at + 4 + r.len > stream->size()) break;
        r.body = bytes + at + 4;
        if (r.type == 0x0085 && r.len >= 6 && r.body[5] == 0 && firstSheet < 0)
            firstSheet = qFromLittleEndian<quint32>(r.body);
        all.push_back({at, r});
        at += 4 + r.len;
    }
    bool changed = false;
    std::vector<Record> sst;
    std::vector<qint64> sstAt;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].r.type != kRecSst) continue;
        for (size_t k = i; k < all.size() && (k == i || all[k].r.type == kRecContinue); ++k) {
            sst.push_back(all[k].r);
            sstAt.push_back(all[k].pos);
        }
        break;
    }
    const QStringList strings = readSst(sst);
    const bool hideSst = strings.contains(QString());
    bool inFirstSheet = false;
    for (const Placed& p : all) {
        if (p.r.type == 0x0809) inFirstSheet = p.pos == firstSheet;
        if (p.r.type == kRecLabel && p.r.len >= 8 && qFromLittleEndian<quint16>(p.r.body + 6) == 0) {
            setType(p.pos, kRecBlank);
            changed = true;
        } else if (hideSst && p.r.type == kRecLabelSst && p.r.len >= 10) {
            if (inFirstSheet) {
                const quint32 index = qFromLittleEndian<quint32>(p.r.body + 6);
                if (index < quint32(strings.size()) && !strings[int(index)].isEmpty())
                    own->push_back({qFromLittleEndian<quint16>(p.r.body) + 1,
                                    qFromLittleEndian<quint16>(p.r.body + 2) + 1, strings[int(index)]});
            }
            setType(p.pos, kRecBlank);
        }
    }
    if (hideSst) {
        for (qint64 pos : sstAt) setType(pos, kRecUnused);
        changed = true;
    }
    return changed;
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
    if (!stream.ok) {
        // A password-protected .xlsx is a compound file holding the encrypted package.
        if (stream.error == kNotWorkbook &&
            readCompoundStream(bytes, QStringLiteral("EncryptedPackage"), QStringLiteral("EncryptedPackage"))
                .ok)
            return readFailure(kEncrypted);
        return readFailure(stream.error);
    }
    const QString refused = checkRecords(stream.data);
    if (!refused.isEmpty()) return readFailure(refused);

    // freexl cannot read a workbook stream kept in the mini stream (small files written by some
    // tools), nor one with zero-length strings; such a stream is copied (with those strings
    // hidden) into a compound file of our own where it is a regular stream.
    QByteArray forFreexl = stream.data;
    std::vector<OwnText> ownTexts;
    const bool patched = hideEmptyStrings(&forFreexl, &ownTexts);
    QString readPath = path;
    QTemporaryFile copy;
    if (stream.inMiniStream || patched) {
        if (!copy.open()) return readFailure(kNoFile);
        copy.write(writeCompoundFile(QStringLiteral("Workbook"), forFreexl));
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
    for (const OwnText& t : ownTexts) {
        if (++filled > kMaxFilledCells) return readFailure(kTooLarge);
        result.sheet.setText(t.row, t.col, t.text);
    }
    readFormulaResults(stream.data, &result.sheet);
    result.ok = true;
    return result;
}

}  // namespace qhfb::workbook
