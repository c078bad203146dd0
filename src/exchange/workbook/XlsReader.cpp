// Reading the first worksheet of an Excel 97-2003 (.xls) workbook with freexl.

#include <freexl.h>

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <memory>
#include <vector>

#include "exchange/workbook/CompoundFile.h"
#include "exchange/workbook/NarrowPath.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

namespace {

constexpr quint16 kRecFilePass = 0x002F;
constexpr quint16 kRecDimensions = 0x0200;
constexpr quint16 kRecBof = 0x0809;
constexpr quint16 kRecEof = 0x000A;

// Walks the BIFF records of the workbook stream before freexl sees it. freexl sizes each sheet's cell
// table by the sheet's DIMENSIONS record and refuses the whole file for a cell outside it, so every
// DIMENSIONS record is set to the extent of its sheet's cells: a record that lies, too small or too
// large, neither makes a readable workbook fail nor a small one take the machine's memory. A sheet
// whose cells really span a huge table is refused, and so are an encrypted workbook and a stream whose
// last record runs past its end. Returns a failure
// reason; `patched` tells whether the stream was changed.
QString fitDimensions(QByteArray& stream, bool* patched) {
    *patched = false;
    qint64 dimAt = -1;  // body of the current sheet's DIMENSIONS record
    int dimLen = 0;
    qint64 lastRow = -1, lastCol = -1;  // of the current sheet's cells, from 0
    auto finishSheet = [&]() -> QString {
        if (dimAt >= 0) {
            const qint64 rows = lastRow + 1, cols = lastCol + 1;
            if (cols > 256 || rows * cols > 4 * kMaxFilledCells) return kTooLarge;
            char* body = stream.data() + dimAt;
            if (dimLen >= 14) {
                if (qFromLittleEndian<quint32>(body + 4) != quint32(rows) ||
                    qFromLittleEndian<quint16>(body + 10) != quint16(cols)) {
                    qToLittleEndian<quint32>(0, body);
                    qToLittleEndian<quint32>(quint32(rows), body + 4);
                    qToLittleEndian<quint16>(0, body + 8);
                    qToLittleEndian<quint16>(quint16(cols), body + 10);
                    *patched = true;
                }
            } else if (dimLen >= 10) {
                if (rows > 65535) return kTooLarge;
                if (qFromLittleEndian<quint16>(body + 2) != quint16(rows) ||
                    qFromLittleEndian<quint16>(body + 6) != quint16(cols)) {
                    qToLittleEndian<quint16>(0, body);
                    qToLittleEndian<quint16>(quint16(rows), body + 2);
                    qToLittleEndian<quint16>(0, body + 4);
                    qToLittleEndian<quint16>(quint16(cols), body + 6);
                    *patched = true;
                }
            }
        }
        dimAt = -1;
        lastRow = lastCol = -1;
        return {};
    };
    qint64 at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 len = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        const char* body = stream.constData() + at + 4;
        // freexl copies a record by its stated length: one that runs past the stream would make it
        // read beyond its buffer.
        if (at + 4 + len > stream.size()) return kDamaged;
        switch (type) {
            case kRecFilePass:
                return kEncrypted;
            case kRecBof:
            case kRecEof:
                if (const QString refused = finishSheet(); !refused.isEmpty()) return refused;
                break;
            case kRecDimensions:
                dimAt = at + 4;
                dimLen = len;
                break;
            case 0x00FD:  // LABELSST
            case 0x0203:  // NUMBER
            case 0x027E:  // RK
            case 0x0201:  // BLANK
            case 0x0205:  // BOOLERR
            case 0x0006:  // FORMULA
            case 0x0204:  // LABEL
            case 0x00D6:  // RSTRING
                if (len >= 4) {
                    lastRow = std::max<qint64>(lastRow, qFromLittleEndian<quint16>(body));
                    lastCol = std::max<qint64>(lastCol, qFromLittleEndian<quint16>(body + 2));
                }
                break;
            case 0x00BD:  // MULRK: row, first column, values, last column
            case 0x00BE:  // MULBLANK
                if (len >= 6) {
                    lastRow = std::max<qint64>(lastRow, qFromLittleEndian<quint16>(body));
                    lastCol = std::max<qint64>(lastCol, qFromLittleEndian<quint16>(body + len - 2));
                }
                break;
            default:
                break;
        }
        at += 4 + len;
    }
    return finishSheet();
}

// Whether every string the shared-string record says it holds lies within it and its CONTINUE
// records: freexl copies each string by its stated length and would read past its buffer otherwise.
bool sharedStringsFit(const QByteArray& stream) {
    auto u16 = [&](qint64 at) { return qFromLittleEndian<quint16>(stream.constData() + at); };
    qint64 at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(at), len = u16(at + 2);
        if (at + 4 + len > stream.size()) return false;
        if (type != 0x00FC) {
            at += 4 + len;
            continue;
        }
        std::vector<std::pair<qint64, qint64>> parts{{at + 4, at + 4 + len}};  // [begin, end) of each record body
        qint64 next = at + 4 + len;
        while (next + 4 <= stream.size() && u16(next) == 0x003C) {
            const quint16 l = u16(next + 2);
            if (next + 4 + l > stream.size()) return false;
            parts.push_back({next + 4, next + 4 + l});
            next += 4 + l;
        }
        size_t part = 0;
        qint64 pos = parts[0].first;
        auto left = [&] { return parts[part].second - pos; };
        auto nextPart = [&] {
            if (++part >= parts.size()) return false;
            pos = parts[part].first;
            return true;
        };
        // Bytes that may run on into the next record (formatting runs, phonetic data).
        auto skip = [&](qint64 n) {
            while (n > 0) {
                if (left() == 0 && !nextPart()) return false;
                const qint64 k = std::min(n, left());
                pos += k;
                n -= k;
            }
            return true;
        };
        if (left() < 8) return false;
        const quint32 unique = qFromLittleEndian<quint32>(stream.constData() + pos + 4);
        pos += 8;
        for (quint32 i = 0; i < unique; ++i) {
            if (left() == 0 && !nextPart()) return false;  // a string may start in the next record
            if (left() < 3) return false;
            qint64 chars = u16(pos);
            const quint8 flags = quint8(stream[pos + 2]);
            pos += 3;
            qint64 extra = 0;
            if (flags & 0x08) {
                if (left() < 2) return false;
                extra += 4 * qint64(u16(pos));
                pos += 2;
            }
            if (flags & 0x04) {
                if (left() < 4) return false;
                extra += qFromLittleEndian<quint32>(stream.constData() + pos);
                pos += 4;
            }
            bool wide = flags & 0x01;
            while (chars > 0) {
                if (left() == 0) {
                    // Characters go on in the next record, which starts with its own width flag.
                    if (!nextPart() || left() < 1) return false;
                    wide = quint8(stream[pos]) & 0x01;
                    ++pos;
                    continue;
                }
                const qint64 fit = left() / (wide ? 2 : 1);
                if (fit == 0) return false;
                const qint64 k = std::min(chars, fit);
                pos += k * (wide ? 2 : 1);
                chars -= k;
            }
            if (!skip(extra)) return false;
        }
        at = next;
    }
    return true;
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
    QByteArray records = stream.data;
    bool patched = false;
    const QString refused = fitDimensions(records, &patched);
    if (!refused.isEmpty()) return readFailure(refused);
    if (!sharedStringsFit(records)) return readFailure(kDamaged);

    // freexl cannot read a workbook stream kept in the mini stream (small files written by some
    // tools), nor knows of the fitted dimensions, nor one with zero-length strings; such a stream is
    // copied (with those strings hidden) into a compound file of our own where it is a regular stream.
    QByteArray forFreexl = records;
    std::vector<OwnText> ownTexts;
    if (hideEmptyStrings(&forFreexl, &ownTexts)) patched = true;
    QString readPath = path;
    QTemporaryFile copy;
    if (stream.inMiniStream || patched) {
        if (!copy.open()) return readFailure(kNoFile);
        copy.write(writeCompoundFile(QStringLiteral("Workbook"), forFreexl));
        copy.close();
        readPath = copy.fileName();
    }

    FreexlHandle xls;
    const int rc = freexl_open(narrowPathOf(readPath).constData(), &xls.handle);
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
    readFormulaResults(records, &result.sheet);
    result.ok = true;
    return result;
}

}  // namespace qhfb::workbook
