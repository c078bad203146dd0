/*
 * Reads one named stream out of an OLE compound file, and writes a compound file that holds a
 * single stream. For reading, Reader::parse checks the header, builds the FAT from the header's
 * 109 DIFAT slots plus any DIFAT sector chain, and loads the directory chain. Reader::find then
 * looks up a stream entry and follows either the FAT or the mini FAT to collect its bytes. For
 * writing, the file is laid out in 512-byte sectors: the stream, one directory sector, the FAT
 * sectors and any DIFAT sectors, with no mini stream.
 */
#include "exchange/workbook/CompoundFile.h"

#include <QtEndian>
#include <vector>

#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

namespace {

// These are the special FAT values: a free sector, the end of a chain, a sector that holds FAT,
// and a sector that holds DIFAT. kNoStream marks an absent directory link.
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifatEntries = 109;
// When reading, streams below this size are taken from the mini stream. The writer pads every
// stream up to this size, so it never needs a mini stream.
constexpr qint64 kMiniCutoff = 4096;

const uchar kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

quint16 u16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// Keeps a reference to the file bytes. parse must succeed before find is called, because find
// relies on the FAT, the directory and the header fields that parse fills in.
class Reader {
public:
    explicit Reader(const QByteArray& file) : file_(file) {}

    bool parse(QString* error) {
        if (file_.size() < 512 || memcmp(file_.constData(), kSignature, 8) != 0) {
            *error = kNotWorkbook;
            return false;
        }
        // Only 512-byte sectors (shift 9) or 4096-byte sectors (shift 12) are accepted, and only
        // 64-byte mini sectors.
        const int shift = u16(file_, 0x1E);
        const int miniShift = u16(file_, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) return damaged(error);
        sectorSize_ = 1 << shift;
        // Counts the sectors after the header, including a trailing partial sector. With 4096-byte
        // sectors the header fills a whole first sector. Example: a 5632-byte file with 512-byte
        // sectors has 10 sectors.
        sectorCount_ = (file_.size() - 512 + sectorSize_ - 1) / sectorSize_;
        if (sectorSize_ == 4096) sectorCount_ = (file_.size() - 4096 + 4095) / 4096;
        miniCutoff_ = u32(file_, 0x38);
        firstDir_ = u32(file_, 0x30);
        firstMiniFat_ = u32(file_, 0x3C);

        // The FAT sectors come from the header's DIFAT and the DIFAT sector chain.
        const quint32 fatCount = u32(file_, 0x2C);
        // A FAT count larger than the number of sectors in the file is rejected before the loops
        // below use it.
        if (qint64(fatCount) > sectorCount_) return damaged(error);
        std::vector<quint32> fatSectors;
        for (int i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(file_, 0x4C + 4 * i));
        quint32 difat = u32(file_, 0x44);
        qint64 guard = 0;
        // Each DIFAT sector holds sectorSize/4 - 1 FAT sector numbers (127 for 512-byte sectors),
        // and its last slot names the next DIFAT sector. The guard stops a looping chain after as
        // many steps as there are sectors.
        while (fatSectors.size() < fatCount && difat < kDifSect) {
            if (++guard > sectorCount_) return damaged(error);
            const qint64 at = offsetOf(difat);
            if (at < 0) return damaged(error);
            const int per = sectorSize_ / 4 - 1;
            for (int i = 0; i < per && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(u32(file_, at + 4 * i));
            difat = u32(file_, at + 4 * per);
        }
        if (fatSectors.size() < fatCount) return damaged(error);
        fat_.reserve(fatSectors.size() * (sectorSize_ / 4));
        for (quint32 s : fatSectors) {
            const qint64 at = offsetOf(s);
            if (at < 0) return damaged(error);
            for (int i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(u32(file_, at + 4 * i));
        }
        if (!readChain(firstDir_, fat_, &directory_)) return damaged(error);
        // The root entry (128 bytes) must at least be present, because find reads the start of the
        // mini stream from it.
        if (directory_.size() < 128) return damaged(error);
        return true;
    }

    CompoundStream find(const QString& name, const QString& altName) {
        CompoundStream out;
        int found = -1;
        const int entries = int(directory_.size() / 128);
        // Tries `name` first, and `altName` only when no entry matches `name`; both comparisons
        // ignore case. Entry 0 is the root and is skipped. The length at 0x40 is in bytes and
        // includes the null, so len/2 - 1 characters are read.
        for (const QString& wanted : {name, altName}) {
            for (int i = 1; i < entries && found < 0; ++i) {
                const qint64 at = qint64(i) * 128;
                if (quint8(directory_[at + 0x42]) != 2) continue;
                const int len = u16(directory_, at + 0x40);
                if (len < 2 || len > 64) continue;
                const QString n = QString::fromUtf16(
                    reinterpret_cast<const char16_t*>(directory_.constData() + at), len / 2 - 1);
                if (n.compare(wanted, Qt::CaseInsensitive) == 0) found = i;
            }
            if (found >= 0) break;
        }
        if (found < 0) {
            out.error = kNotWorkbook;
            return out;
        }
        const qint64 at = qint64(found) * 128;
        const quint32 start = u32(directory_, at + 0x74);
        const qint64 size = u32(directory_, at + 0x78);
        if (size > kMaxFileBytes) {
            out.error = kTooLarge;
            return out;
        }
        QByteArray data;
        // Streams below the header's cutoff are read from the root entry's stream, in 64-byte
        // sectors chained by the mini FAT.
        if (size < qint64(miniCutoff_)) {
            // Small streams live in the mini stream: 64-byte sectors inside the root entry's stream.
            out.inMiniStream = true;
            QByteArray miniFatBytes, ministream;
            if (!readChain(firstMiniFat_, fat_, &miniFatBytes) ||
                !readChain(u32(directory_, 0x74), fat_, &ministream)) {
                out.error = kDamaged;
                return out;
            }
            std::vector<quint32> miniFat(miniFatBytes.size() / 4);
            for (size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = u32(miniFatBytes, qint64(i) * 4);
            quint32 s = start;
            std::vector<bool> visited(miniFat.size(), false);
            // Each 64-byte mini sector is appended whole, and the truncate below trims the padding
            // of the last one. The visited list stops a looping mini FAT chain.
            while (data.size() < size) {
                if (s >= miniFat.size() || visited[s] || (qint64(s) + 1) * 64 > ministream.size()) {
                    out.error = kDamaged;
                    return out;
                }
                visited[s] = true;
                data.append(ministream.constData() + qint64(s) * 64, 64);
                s = miniFat[s];
            }
        } else if (!readChain(start, fat_, &data, size)) {
            out.error = kDamaged;
            return out;
        }
        // A chain that ends early leaves fewer bytes than the entry's size, and this is reported
        // as damage.
        if (data.size() < size) {
            out.error = kDamaged;
            return out;
        }
        data.truncate(size);
        out.data = data;
        out.ok = true;
        return out;
    }

private:
    bool damaged(QString* error) {
        *error = kDamaged;
        return false;
    }

    // Byte offset of a sector, or -1 when it lies outside the file.
    qint64 offsetOf(quint32 sector) const {
        if (qint64(sector) >= sectorCount_) return -1;
        // Sector n starts after the header, which takes up one sector's worth of bytes. With
        // 512-byte sectors, sector 0 is at byte 512.
        const qint64 at = (qint64(sector) + 1) * sectorSize_;
        if (at + sectorSize_ > file_.size()) return -1;
        return at;
    }

    // Follows a FAT chain; stops at `limit` bytes when given. False on a loop or a bad sector.
    bool readChain(quint32 start, const std::vector<quint32>& fat, QByteArray* out, qint64 limit = -1) const {
        // Each sector number is checked against the FAT size, the sector count and the visited
        // list before it is used. A loop or an out-of-range number therefore ends the read with
        // false.
        std::vector<bool> visited(size_t(sectorCount_), false);
        quint32 s = start;
        while (s != kEndOfChain) {
            if (limit >= 0 && out->size() >= limit) return true;
            if (s >= fat.size() || qint64(s) >= sectorCount_ || visited[s]) return false;
            visited[s] = true;
            const qint64 at = offsetOf(s);
            if (at < 0) return false;
            out->append(file_.constData() + at, sectorSize_);
            s = fat[s];
        }
        return true;
    }

    const QByteArray& file_;
    int sectorSize_ = 512;
    qint64 sectorCount_ = 0;
    quint32 miniCutoff_ = kMiniCutoff;
    quint32 firstDir_ = kEndOfChain;
    quint32 firstMiniFat_ = kEndOfChain;
    std::vector<quint32> fat_;
    QByteArray directory_;
};

void put16(QByteArray& b, qint64 at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, qint64 at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Both sibling links are set to no stream, and every entry is marked black. The name is cut to 31
// characters so that it fits, with its null, in 64 bytes.
void writeDirEntry(QByteArray& dir, int index, const QString& name, quint8 type, quint32 child, quint32 start,
                   quint32 size) {
    const qint64 at = qint64(index) * 128;
    const QString n = name.left(31);
    for (int i = 0; i < n.size(); ++i) put16(dir, at + 2 * i, n.at(i).unicode());
    put16(dir, at + 0x40, quint16((n.size() + 1) * 2));
    dir[at + 0x42] = char(type);
    dir[at + 0x43] = 1;  // black
    put32(dir, at + 0x44, kNoStream);
    put32(dir, at + 0x48, kNoStream);
    put32(dir, at + 0x4C, child);
    put32(dir, at + 0x74, start);
    put32(dir, at + 0x78, size);
}

}  // namespace

CompoundStream readCompoundStream(const QByteArray& file, const QString& name, const QString& altName) {
    Reader reader(file);
    CompoundStream out;
    // An error from parse is returned in the result, with ok left false.
    if (!reader.parse(&out.error)) return out;
    return reader.find(name, altName);
}

QByteArray writeCompoundFile(const QString& name, QByteArray stream) {
    // Padding to 4096 bytes keeps the stream at or above the mini cutoff. It is then stored in
    // regular sectors, and no mini FAT or mini stream is written.
    if (stream.size() < kMiniCutoff) stream.append(QByteArray(kMiniCutoff - stream.size(), '\0'));
    const qint64 streamSectors = (stream.size() + 511) / 512;
    const qint64 perFat = 128;
    const qint64 perDifat = 127;
    // Sectors: stream, one directory sector, FAT sectors, DIFAT sectors (only past 109 FAT sectors).
    qint64 fatSectors = 1, difatSectors = 0;
    // FAT sectors need FAT entries of their own, and DIFAT sectors appear once there are more than
    // 109 FAT sectors. The counts are therefore recomputed until they stop changing. Example: a
    // 4096-byte stream takes 8 sectors, and 8 + 1 directory + 1 FAT = 10 sectors fit in one FAT
    // sector of 128 entries.
    for (;;) {
        const qint64 total = streamSectors + 1 + fatSectors + difatSectors;
        const qint64 needFat = (total + perFat - 1) / perFat;
        const qint64 needDifat =
            needFat > kHeaderDifatEntries ? (needFat - kHeaderDifatEntries + perDifat - 1) / perDifat : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 dirSector = quint32(streamSectors);
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + quint32(fatSectors);
    const qint64 totalSectors = streamSectors + 1 + fatSectors + difatSectors;

    std::vector<quint32> fat(size_t(fatSectors * perFat), kFreeSect);
    // The stream takes sectors 0..n-1 as one chain, and the directory is a chain of one sector.
    for (qint64 i = 0; i < streamSectors; ++i) fat[i] = i + 1 < streamSectors ? quint32(i + 1) : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (qint64 i = 0; i < fatSectors; ++i) fat[firstFat + i] = kFatSect;
    for (qint64 i = 0; i < difatSectors; ++i) fat[firstDifat + i] = kDifSect;

    // The buffer holds the header plus all sectors; the 4096-byte example gives 512 × 11 = 5632
    // bytes.
    QByteArray out(512 * (1 + totalSectors), '\0');
    memcpy(out.data(), kSignature, 8);
    // Writes minor version 0x3E, major version 3, the little-endian byte order mark, 512-byte
    // sectors and 64-byte mini sectors.
    put16(out, 0x18, 0x003E);
    put16(out, 0x1A, 0x0003);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 9);
    put16(out, 0x20, 6);
    put32(out, 0x2C, quint32(fatSectors));
    put32(out, 0x30, dirSector);
    put32(out, 0x38, quint32(kMiniCutoff));
    put32(out, 0x3C, kEndOfChain);
    put32(out, 0x40, 0);
    put32(out, 0x44, difatSectors ? firstDifat : kEndOfChain);
    put32(out, 0x48, quint32(difatSectors));
    // The header lists the first 109 FAT sectors, and the rest are listed in the DIFAT sectors
    // written below.
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        put32(out, 0x4C + 4 * i, i < fatSectors ? firstFat + quint32(i) : kFreeSect);

    memcpy(out.data() + 512, stream.constData(), stream.size());

    // One directory sector holds four 128-byte entries. The two unused entries keep type 0, with
    // all their links set to no stream.
    QByteArray dir(512, '\0');
    for (int i = 0; i < 4; ++i) {
        put32(dir, i * 128 + 0x44, kNoStream);
        put32(dir, i * 128 + 0x48, kNoStream);
        put32(dir, i * 128 + 0x4C, kNoStream);
    }
    // The root entry has child 1 and no mini stream (end of chain, size 0). The only stream entry
    // starts at sector 0 and records the padded size.
    writeDirEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    writeDirEntry(dir, 1, name, 2, kNoStream, 0, quint32(stream.size()));
    memcpy(out.data() + 512 * (1 + dirSector), dir.constData(), 512);

    for (qint64 i = 0; i < fatSectors * perFat; ++i) put32(out, 512 * (1 + firstFat) + 4 * i, fat[i]);
    for (qint64 d = 0; d < difatSectors; ++d) {
        const qint64 at = 512 * (1 + firstDifat + d);
        for (qint64 i = 0; i < perDifat; ++i) {
            const qint64 fatIndex = kHeaderDifatEntries + d * perDifat + i;
            put32(out, at + 4 * i, fatIndex < fatSectors ? firstFat + quint32(fatIndex) : kFreeSect);
        }
        // The last slot of each DIFAT sector links to the next one, and the final sector ends the
        // chain.
        put32(out, at + 4 * perDifat, d + 1 < difatSectors ? firstDifat + quint32(d + 1) : kEndOfChain);
    }
    return out;
}

}  // namespace qhfb::workbook
