/*
 * Turns raw fuzz bytes into what the import code reads. kindOf sorts an input by its first bytes.
 * writeWorkbook writes a workbook input into a per-process scratch folder as the file itself, as a
 * stored-only .xlsx, or as a compound file. sheetOf either parses a text input straight into a
 * SheetData or hands the written file to openImportSheet. Each kind reuses one fixed file name, so
 * every input overwrites the one before it.
 */
#include "FuzzSupport.h"

#include <zip.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "exchange/ImportShared.h"
#include "exchange/workbook/CompoundFile.h"

namespace qhfb::fuzz {

namespace {

// False when the input is shorter than the head, so memcmp never reads past the fuzz buffer.
bool startsWith(const uint8_t* data, size_t size, const char* head, size_t n) {
    return size >= n && memcmp(data, head, n) == 0;
}

// Both folders are function statics, made on the first call and kept for the whole process. The
// memory-backed folder is preferred, and the default temporary folder is used only when it cannot
// be created.
QTemporaryDir& scratch() {
    static QTemporaryDir dir(QStringLiteral("/dev/shm/qhfb-fuzz-XXXXXX"));
    static QTemporaryDir fallback;
    return dir.isValid() ? dir : fallback;
}

// Truncate matters because the same path is reused for every input, and a shorter input must not
// keep the tail of a longer one. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Packs "@@ name\n" parts into a zip without compression.
bool writeXlsxParts(const QString& path, const QByteArray& body) {
    // Removed first so that nothing from the previous input's archive survives, even if zip_open
    // handles the old file differently.
    QFile::remove(path);
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) return false;
    std::vector<QByteArray> keep;  // libzip reads the buffers when the archive is closed
    // The reserve matches the 32-part cap of the loop, so the vector never reallocates and the
    // pointers handed to zip_source_buffer stay valid until zip_close.
    keep.reserve(32);
    // Parsing example: "@@ a\nX\n@@ b\nY" gives part "a" with body "X" (the line feed before the
    // next "@@ " is dropped) and part "b" with body "Y". Text before the first "@@ " is ignored.
    qsizetype at = body.indexOf("@@ ");
    while (at >= 0 && keep.size() < 32) {
        const qsizetype nameEnd = body.indexOf('\n', at);
        if (nameEnd < 0) break;
        const QByteArray name = body.mid(at + 3, nameEnd - at - 3).trimmed();
        const qsizetype next = body.indexOf("\n@@ ", nameEnd);
        keep.push_back(body.mid(nameEnd + 1, next < 0 ? -1 : next - nameEnd - 1));
        at = next < 0 ? -1 : next + 1;
        // The body is still pushed for a part with an empty name, but no entry is added for it.
        if (name.isEmpty()) continue;
        zip_source_t* src = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src) continue;
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
        const zip_int64_t index = zip_file_add(zip, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add did not take ownership of the source, so it is freed here and the part
            // is skipped.
            zip_source_free(src);
            continue;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // If writing the archive fails, zip_discard still releases the handle, and the caller gets an
    // empty path.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

}  // namespace

QString scratchPath(const QString& name) { return scratch().filePath(name); }

// The order of the checks matters: workbook signatures are tested first, and anything that matches
// no header falls through to SheetText, so every input gets a kind.
InputKind kindOf(const uint8_t* data, size_t size) {
    if (startsWith(data, size, "PK", 2) || startsWith(data, size, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return InputKind::File;
    if (startsWith(data, size, "XLSX\n", 5)) return InputKind::XlsxParts;
    if (startsWith(data, size, "BIFF\n", 5)) return InputKind::BiffStream;
    return InputKind::SheetText;
}

// The 5-byte "XLSX\n" or "BIFF\n" header is stripped before packing. An empty result means either
// a text input or a failed write.
QString writeWorkbook(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    switch (kindOf(data, size)) {
        case InputKind::File: {
            const QString path = scratchPath(QStringLiteral("input.book"));
            return writeFile(path, bytes) ? path : QString();
        }
        case InputKind::XlsxParts: {
            const QString path = scratchPath(QStringLiteral("input.xlsx"));
            return writeXlsxParts(path, bytes.mid(5)) ? path : QString();
        }
        case InputKind::BiffStream: {
            const QString path = scratchPath(QStringLiteral("input.xls"));
            return writeFile(path, workbook::writeCompoundFile(QStringLiteral("Workbook"), bytes.mid(5)))
                       ? path
                       : QString();
        }
        case InputKind::SheetText:
            break;
    }
    return {};
}

// Cells are 1-based, and input is capped at 5000 rows and 500 columns, so a huge input cannot blow
// up the sheet.
SheetData sheetFromText(const QByteArray& text) {
    SheetData sheet;
    const QList<QByteArray> lines = text.split('\n');
    for (int r = 0; r < lines.size() && r < 5000; ++r) {
        const QList<QByteArray> cells = lines[r].split('\t');
        for (int c = 0; c < cells.size() && c < 500; ++c)
            sheet.setText(r + 1, c + 1, QString::fromUtf8(cells[c]));
    }
    return sheet;
}

// Text inputs always succeed. File inputs return false when they cannot be written or when
// openImportSheet refuses them; the reader's messages go through prompts.
bool sheetOf(const uint8_t* data, size_t size, ScriptedPrompts& prompts, SheetData* sheet) {
    if (kindOf(data, size) == InputKind::SheetText) {
        *sheet = sheetFromText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        return true;
    }
    const QString path = writeWorkbook(data, size);
    if (path.isEmpty()) return false;
    return openImportSheet(path, prompts, sheet);
}

}  // namespace qhfb::fuzz
