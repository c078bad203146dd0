/*
 * Helpers for workbook tests: they build zip archives, run outside programs, and read workbooks
 * back through Node's `xlsx` package or headless LibreOffice. writeZip goes through libzip, while
 * writeRepeatingZip lays out the headers by hand so that repeated deflate output can stand in for
 * huge contents and a size can be misstated. Every tool call goes through runTool, which sets
 * NODE_PATH so the scripts under tests/exchange/tools can load `xlsx`. Each LibreOffice helper
 * uses a fresh profile folder, removes it after the run, and finds its output by file name rather
 * than by exit status. Callers check sheetJsUnavailable or libreOfficeUnavailable first and skip
 * when either returns text.
 */
#include "test_workbook_util.h"

#include <zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUuid>

namespace qhfb::test {

namespace {

// The path is built from QHFB_SOURCE_DIR at compile time, so the tests use the source tree's
// node_modules and tool scripts wherever the build runs.
QString nodeModules() { return QStringLiteral(QHFB_SOURCE_DIR "/scripts/node/node_modules"); }
QString toolPath(const char* name) {
    return QStringLiteral(QHFB_SOURCE_DIR "/tests/exchange/tools/") + QString::fromUtf8(name);
}

}  // namespace

// libzip reads the buffers only at zip_close. zip_source_buffer gets freep 0 and does not own
// them, so `keep` holds a copy of each content until then. ZIP_FL_OVERWRITE makes a repeated name
// replace the earlier entry. The path is returned whether or not the archive was opened or
// written.
QString writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) return path;
    std::vector<QByteArray> keep;
    keep.reserve(entries.size());
    for (const auto& [name, content] : entries) {
        keep.push_back(content);
        zip_source_t* src =
            zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    zip_close(zip);
    return path;
}

namespace {

// Appends the low `bytes` bytes of v, least significant first, and drops the higher ones; for
// example, putLe(b, 0x1234, 2) appends 0x34 then 0x12.
void putLe(QByteArray& b, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A piece deflated on its own, ending on a full flush: such outputs can follow one another.
QByteArray deflatePiece(const QByteArray& bytes) {
    // Raw deflate at level 9: window bits −15 means no zlib header or trailer. The output buffer
    // is deflateBound plus 64 bytes of room for the flush marker, so one deflate call takes all
    // the input. Z_FULL_FLUSH instead of Z_FINISH leaves the stream without a final block, which
    // writeRepeatingZip therefore appends.
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(bytes.size())) + 64), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FULL_FLUSH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

}  // namespace

// Each piece is deflated and its CRC taken once; crc32_combine then extends the entry's CRC by the
// piece's length for each repeat. This makes the CRC match the unpacked content without ever
// building it. For example, a 1000-byte piece with repeat 3 appends its packed bytes three times
// and adds 3000 to `size`.
QString writeRepeatingZip(const QString& path,
                          const std::vector<std::pair<QString, std::vector<ZipPiece>>>& entries,
                          qint64 declaredSize) {
    QByteArray file, central;
    for (size_t e = 0; e < entries.size(); ++e) {
        const QByteArray name = entries[e].first.toUtf8();
        QByteArray data;
        quint64 size = 0;
        uLong crc = crc32(0, nullptr, 0);
        for (const ZipPiece& p : entries[e].second) {
            const QByteArray packed = deflatePiece(p.bytes);
            const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(p.bytes.constData()), uInt(p.bytes.size()));
            for (qint64 i = 0; i < p.repeat; ++i) {
                data += packed;
                crc = crc32_combine(crc, pieceCrc, z_off_t(p.bytes.size()));
            }
            size += quint64(p.bytes.size()) * quint64(p.repeat);
        }
        data += QByteArray("\x03\x00", 2);  // the final, empty block
        // A non-negative declaredSize replaces only the last entry's unpacked size. Both headers
        // carry it, because the central record copies the local one, while the CRC still describes
        // the real content.
        if (declaredSize >= 0 && e + 1 == entries.size()) size = quint64(declaredSize);
        // Offset of this entry's local header, which its central record must point to.
        const quint64 offset = quint64(file.size());
        QByteArray local;
        // Local header fields in order: signature, version needed, flags, method 8 (deflate),
        // time, date, CRC, packed size, unpacked size, name length and extra length, 30 bytes in
        // all. Sizes take 4 bytes, so putLe keeps only their low 32 bits.
        putLe(local, 0x04034b50, 4);
        putLe(local, 20, 2);
        putLe(local, 0, 2);
        putLe(local, 8, 2);
        putLe(local, 0, 2);
        putLe(local, 0x21, 2);
        putLe(local, crc, 4);
        putLe(local, quint64(data.size()), 4);
        putLe(local, size, 4);
        putLe(local, quint64(name.size()), 2);
        putLe(local, 0, 2);
        file += local + name + data;
        putLe(central, 0x02014b50, 4);
        putLe(central, 20, 2);
        // The 26 bytes after the local signature, from version needed through extra length, are
        // the same fields the central record needs after its version made by.
        central += local.mid(4, 26);
        putLe(central, 0, 2);  // comment
        putLe(central, 0, 2);  // disk
        putLe(central, 0, 2);  // internal attributes
        putLe(central, 0, 4);  // external attributes
        putLe(central, offset, 4);
        central += name;
    }
    const quint64 centralAt = quint64(file.size());
    file += central;
    // End record: signature, two zero disk numbers in one 4-byte write, the entry counts on this
    // disk and in total, the central directory's size and offset, and an empty comment.
    putLe(file, 0x06054b50, 4);
    putLe(file, 0, 4);
    putLe(file, entries.size(), 2);
    putLe(file, entries.size(), 2);
    putLe(file, quint64(central.size()), 4);
    putLe(file, centralAt, 4);
    putLe(file, 0, 2);
    QFile f(path);
    // A file that cannot be opened is not written, and the path is still returned.
    if (f.open(QIODevice::WriteOnly)) f.write(file);
    return path;
}

// Returns with started false if the program does not start within 30 seconds. On timeout the
// process is killed and waited for, and exitCode stays −1, as it also does after a crash.
// NODE_PATH lets node's require find `xlsx`. Input is written before stdin is closed, so a tool
// reading stdin sees end of file.
ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs) {
    ToolRun run;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), nodeModules());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(30000)) return run;
    run.started = true;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// node is checked before the package folder, so the reason names the first missing piece.
QString sheetJsUnavailable() {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed; run scripts/install-deps.sh");
    if (!QFileInfo::exists(nodeModules() + QStringLiteral("/xlsx")))
        return QStringLiteral("npm package xlsx missing in scripts/node; run scripts/install-deps.sh");
    return {};
}

QString libreOfficeUnavailable() {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        return QStringLiteral("soffice (LibreOffice) is not installed; run scripts/install-deps.sh");
    return {};
}

QByteArray readWithSheetJs(const QString& path) {
    const ToolRun run = runTool(QStringLiteral("node"), {toolPath("read_sheet.js"), path});
    // On a nonzero exit the result starts with "error: " and holds stderr. JSON parsing by callers
    // then yields nothing, and the message shows in assertion output.
    return run.exitCode == 0 ? run.out : QByteArray("error: ") + run.err;
}

QJsonArray readBookWithSheetJs(const QString& path) {
    const ToolRun run = runTool(QStringLiteral("node"), {toolPath("read_book.js"), path});
    // Invalid or empty output parses to a null document, whose array() is empty; no error is
    // reported.
    return QJsonDocument::fromJson(run.out).array();
}

namespace {
// LibreOffice's own profile folder for one run, so that parallel runs never share it.
QString freshProfile() {
    return QDir::tempPath() + QStringLiteral("/lo-qhfb-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}
}  // namespace

std::vector<std::map<QString, QString>> readSheetsWithLibreOffice(const QStringList& paths,
                                                                  const QString& outDir) {
    // One soffice run converts all paths, and its fresh profile is removed afterwards.
    const QString profile = freshProfile();
    // The last field of the CSV filter options, -1, writes every sheet as "<base>-<sheet>.csv".
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + profile,
                        QStringLiteral("--headless"),
                        QStringLiteral("--convert-to"),
                        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,"
                                       "false,-1"),
                        QStringLiteral("--outdir"),
                        outDir};
    args << paths;
    runTool(QStringLiteral("soffice"), args, {}, 300000);
    QDir(profile).removeRecursively();
    std::vector<std::map<QString, QString>> books;
    // Outputs are matched by the "<base>-" prefix, so sheet 初一 1班 of several.xls comes from
    // several-初一 1班.csv under key 初一 1班. Files sharing a base name would mix their sheets, and a
    // CSV that cannot be opened is left out.
    for (const QString& path : paths) {
        const QString prefix = QFileInfo(path).completeBaseName() + u'-';
        std::map<QString, QString> sheets;
        for (const QFileInfo& csv :
             QDir(outDir).entryInfoList({prefix + QStringLiteral("*.csv")}, QDir::Files)) {
            QFile f(csv.filePath());
            if (f.open(QIODevice::ReadOnly))
                sheets[csv.completeBaseName().mid(prefix.size())] = QString::fromUtf8(f.readAll());
        }
        books.push_back(sheets);
    }
    return books;
}

QString convertWithLibreOffice(const QString& path, const QString& filter, const QString& outDir,
                               const QString& inFilter) {
    const QString profile = freshProfile();
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + profile,
                        QStringLiteral("--headless")};
    if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir") << outDir << path;
    runTool(QStringLiteral("soffice"), args, {}, 180000);
    QDir(profile).removeRecursively();
    // The extension is the filter up to its first colon, so "csv:Text - txt - csv
    // (StarCalc):44,34,76" gives csv and t.htm becomes outDir/t.csv. An empty return means that
    // file was not produced, whatever soffice's exit status.
    const QString ext = filter.section(u':', 0, 0);
    const QString out = outDir + u'/' + QFileInfo(path).completeBaseName() + u'.' + ext;
    return QFileInfo::exists(out) ? out : QString();
}

QString readWithLibreOffice(const QString& path, const QString& workDir) {
    const QString csv =
        convertWithLibreOffice(path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), workDir);
    // Empty both when no CSV was produced and when it cannot be opened.
    if (csv.isEmpty()) return {};
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace qhfb::test
