// Our own writer of Excel 97-2003 workbook streams (BIFF8): worksheets of shared-string texts and
// numbers with column widths, coloured cells through solid-fill XF records and a palette of our own.

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

namespace {

constexpr int kMaxRecordBody = 8224;
constexpr int kMaxStringChars = 32767;
constexpr int kBiffRows = 65536;
constexpr int kBiffCols = 256;
constexpr int kStyleXfs = 15;
constexpr quint16 kDefaultCellXf = 15;
constexpr int kFirstPaletteIndex = 8;

// Excel's default colour palette, indexes 8..63, as 0x00RRGGBB.
constexpr std::array<quint32, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

class Bytes {
public:
    void u8(quint8 v) { b_.append(char(v)); }
    void u16(quint16 v) {
        char x[2];
        qToLittleEndian(v, x);
        b_.append(x, 2);
    }
    void u32(quint32 v) {
        char x[4];
        qToLittleEndian(v, x);
        b_.append(x, 4);
    }
    void f64(double v) {
        char x[8];
        qToLittleEndian(v, x);
        b_.append(x, 8);
    }
    void utf16(QStringView s) {
        for (QChar ch : s) u16(ch.unicode());
    }
    QByteArray& data() { return b_; }

private:
    QByteArray b_;
};

void record(QByteArray& out, quint16 type, const QByteArray& body) {
    char head[4];
    qToLittleEndian(type, head);
    qToLittleEndian(quint16(body.size()), head + 2);
    out.append(head, 4);
    out.append(body);
}

QByteArray bof(quint16 kind) {
    Bytes b;
    b.u16(0x0600);  // BIFF8
    b.u16(kind);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(6);
    return b.data();
}

// A short Unicode string (8-bit length), always stored as UTF-16.
void shortString(Bytes& b, const QString& s) {
    b.u8(quint8(s.size()));
    b.u8(1);
    b.utf16(s);
}

QByteArray font() {
    Bytes b;
    b.u16(220);     // 11 points in twentieths
    b.u16(0);       // no italic, strike-out...
    b.u16(0x7FFF);  // window text colour
    b.u16(400);     // normal weight
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(134);  // GB2312 character set
    b.u8(0);
    shortString(b, QStringLiteral("宋体"));
    return b.data();
}

QByteArray xf(bool style, quint8 paletteIndex) {
    Bytes b;
    b.u16(0);  // font
    b.u16(0);  // General number format
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20);  // bottom aligned
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0xF4 : (paletteIndex ? 0xFC : 0x00));
    b.u32(0);                               // no borders
    b.u32(paletteIndex ? (1u << 26) : 0u);  // solid fill pattern
    b.u16(paletteIndex ? quint16(paletteIndex | (0x41 << 7)) : 0x20C0);
    return b.data();
}

// Shared string table, split into CONTINUE records at the record size limit. A string's header never
// straddles two records; its characters may, the continuing record then starting with an option byte.
// The EXTSST record after it points at the first string of every bucket. `out` starts the stream.
void sharedStrings(QByteArray& out, const QStringList& strings, quint32 total) {
    const int perBucket = std::max(8, int(strings.size() / 128 + 1));
    Bytes ext;
    ext.u16(quint16(perBucket));
    QByteArray body;
    quint16 type = 0x00FC;
    auto flush = [&]() {
        record(out, type, body);
        body.clear();
        type = 0x003C;
    };
    Bytes head;
    head.u32(total);
    head.u32(quint32(strings.size()));
    body = head.data();
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString& s = strings.at(i);
        if (body.size() + 3 + 2 > kMaxRecordBody) flush();
        if (i % perBucket == 0) {
            ext.u32(quint32(out.size() + 4 + body.size()));  // where the string starts in the stream
            ext.u16(quint16(4 + body.size()));               // and within its record
            ext.u16(0);
        }
        Bytes h;
        h.u16(quint16(s.size()));
        h.u8(1);
        body.append(h.data());
        qsizetype done = 0;
        while (done < s.size()) {
            qsizetype room = (kMaxRecordBody - body.size()) / 2;
            if (room == 0) {
                flush();
                body.append(char(1));
                room = (kMaxRecordBody - 1) / 2;
            }
            qsizetype take = std::min(room, s.size() - done);
            // Keep a surrogate pair together in one record.
            if (take < s.size() - done && take > 1 && s.at(done + take - 1).isHighSurrogate()) --take;
            Bytes chars;
            chars.utf16(QStringView(s).mid(done, take));
            body.append(chars.data());
            done += take;
        }
    }
    flush();
    record(out, 0x00FF, ext.data());
}

quint32 colourDistance(quint32 a, quint32 b) {
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return quint32(dr * dr + dg * dg + db * db);
}

}  // namespace

bool buildBiff8Stream(const SheetList& book, QByteArray* stream, QString* error) {
    std::vector<LaidSheet> sheets;
    if (!layOutSheets(book, kBiffRows, kBiffCols, &sheets)) {
        *error = kSaveError;
        return false;
    }

    // Colours: each distinct fill takes a palette slot from the end (black and white stay), the
    // rest fall back to the nearest colour of the palette.
    std::array<quint32, 56> palette = kDefaultPalette;
    QHash<quint32, quint8> paletteOf;  // 0x00RRGGBB -> palette index
    int nextSlot = 55;
    std::vector<quint8> fillXfPalette;   // palette index of each fill XF, in order
    QHash<quint8, quint16> xfOfPalette;  // palette index -> XF index
    QHash<quint32, quint16> xfOfColour;  // 0x00BBGGRR -> XF index
    // Texts go to the shared string table of the workbook, each distinct text once.
    QStringList strings;
    QHash<QString, quint32> stringIndex;
    quint32 stringUses = 0;
    for (const LaidSheet& cells : sheets) {
        for (const auto& [at, laid] : cells) {
            if (!laid.filled || xfOfColour.contains(laid.colorBgr)) continue;
            const quint32 bgr = laid.colorBgr;
            const quint32 rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
            quint8 index = 0;
            if (paletteOf.contains(rgb)) {
                index = paletteOf.value(rgb);
            } else if (nextSlot >= 2) {
                palette[size_t(nextSlot)] = rgb;
                index = quint8(kFirstPaletteIndex + nextSlot--);
                paletteOf.insert(rgb, index);
            } else {
                int best = 0;
                for (int i = 1; i < 56; ++i)
                    if (colourDistance(palette[size_t(i)], rgb) < colourDistance(palette[size_t(best)], rgb))
                        best = i;
                index = quint8(kFirstPaletteIndex + best);
            }
            if (!xfOfPalette.contains(index)) {
                xfOfPalette.insert(index, quint16(kStyleXfs + 1 + fillXfPalette.size()));
                fillXfPalette.push_back(index);
            }
            xfOfColour.insert(bgr, xfOfPalette.value(index));
        }
        for (const auto& [at, laid] : cells) {
            if (!laid.cell || laid.cell->isNumber || laid.cell->text.isEmpty()) continue;
            const QString text = laid.cell->text.left(kMaxStringChars);
            ++stringUses;
            if (!stringIndex.contains(text)) {
                stringIndex.insert(text, quint32(strings.size()));
                strings.append(text);
            }
        }
    }

    // Workbook globals.
    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    {
        Bytes b;
        b.u16(1200);  // UTF-16 code page
        record(globals, 0x0042, b.data());
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(0x4000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);  // the first sheet is active
        b.u16(0);
        b.u16(1);  // and the only one selected
        b.u16(0x0258);
        record(globals, 0x003D, b.data());
    }
    for (int i = 0; i < 5; ++i) record(globals, 0x0031, font());
    for (int i = 0; i < kStyleXfs; ++i) record(globals, 0x00E0, xf(true, 0));
    record(globals, 0x00E0, xf(false, 0));
    for (quint8 index : fillXfPalette) record(globals, 0x00E0, xf(false, index));
    {
        Bytes b;
        b.u16(0x8000);  // built-in style on XF 0: Normal
        b.u8(0);
        b.u8(0xFF);
        record(globals, 0x0293, b.data());
    }
    {
        Bytes b;
        b.u16(56);
        for (quint32 rgb : palette) {
            b.u8(quint8(rgb >> 16));
            b.u8(quint8(rgb >> 8));
            b.u8(quint8(rgb));
            b.u8(0);
        }
        record(globals, 0x0092, b.data());
    }
    std::vector<qsizetype> boundsheetAt;  // where each sheet's offset is patched in
    for (const QString& name : book.names) {
        boundsheetAt.push_back(globals.size() + 4);
        Bytes b;
        b.u32(0);  // patched below: where the sheet's BOF starts
        b.u8(0);
        b.u8(0);
        shortString(b, name);
        record(globals, 0x0085, b.data());
    }
    if (!strings.isEmpty()) sharedStrings(globals, strings, stringUses);
    record(globals, 0x000A, {});

    // The worksheets, one substream each after the globals.
    QByteArray all = globals;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const LaidSheet& cells = sheets[i];
        qToLittleEndian(quint32(all.size()), all.data() + boundsheetAt[i]);
        QByteArray sheet;
        record(sheet, 0x0809, bof(0x0010));
        for (const auto& [col, chars] : book.sheets[i]->columnWidths()) {
            if (col < 1 || col > kBiffCols) continue;
            Bytes b;
            b.u16(quint16(col - 1));
            b.u16(quint16(col - 1));
            b.u16(quint16(std::clamp(chars, 0.0, kMaxColumnChars) * 256));
            b.u16(kDefaultCellXf);
            b.u16(0x0002);  // a width set by hand, not the default
            b.u16(0);
            record(sheet, 0x007D, b.data());
        }
        {
            int firstRow = 0, lastRow = -1, firstCol = kBiffCols, lastCol = -1;
            if (!cells.empty()) {
                firstRow = cells.begin()->first.first - 1;
                lastRow = cells.rbegin()->first.first - 1;
            }
            for (const auto& [at, laid] : cells) {
                firstCol = std::min(firstCol, at.second - 1);
                lastCol = std::max(lastCol, at.second - 1);
            }
            if (cells.empty()) firstCol = 0;
            Bytes b;
            b.u32(quint32(firstRow));
            b.u32(quint32(lastRow + 1));
            b.u16(quint16(firstCol));
            b.u16(quint16(lastCol + 1));
            b.u16(0);
            record(sheet, 0x0200, b.data());
        }
        for (const auto& [at, laid] : cells) {
            const quint16 xfIndex = laid.filled ? xfOfColour.value(laid.colorBgr) : kDefaultCellXf;
            Bytes b;
            b.u16(quint16(at.first - 1));
            b.u16(quint16(at.second - 1));
            b.u16(xfIndex);
            if (laid.cell && laid.cell->isNumber) {
                b.f64(laid.cell->number);
                record(sheet, 0x0203, b.data());
            } else if (laid.cell && !laid.cell->text.isEmpty()) {
                b.u32(stringIndex.value(laid.cell->text.left(kMaxStringChars)));
                record(sheet, 0x00FD, b.data());
            } else if (laid.filled) {
                record(sheet, 0x0201, b.data());
            }
        }
        {
            Bytes b;
            // Grid lines, headers, zeros, outline symbols; the first sheet also selected and shown.
            b.u16(i == 0 ? 0x06B6 : 0x00B6);
            b.u16(0);
            b.u16(0);
            b.u16(0x40);
            b.u16(0);
            b.u16(0);
            b.u16(0);
            b.u32(0);
            record(sheet, 0x023E, b.data());
        }
        record(sheet, 0x000A, {});
        all += sheet;
    }
    *stream = all;
    return true;
}

}  // namespace qhfb::workbook
