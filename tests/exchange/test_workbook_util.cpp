#include "test_workbook_util.h"

#include <zip.h>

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

QString nodeModules() { return QStringLiteral(QHFB_SOURCE_DIR "/scripts/node/node_modules"); }
QString toolPath(const char* name) {
    return QStringLiteral(QHFB_SOURCE_DIR "/tests/exchange/tools/") + QString::fromUtf8(name);
}

}  // namespace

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
    return run.exitCode == 0 ? run.out : QByteArray("error: ") + run.err;
}

QJsonArray readBookWithSheetJs(const QString& path) {
    const ToolRun run = runTool(QStringLiteral("node"), {toolPath("read_book.js"), path});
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
    const QString ext = filter.section(u':', 0, 0);
    const QString out = outDir + u'/' + QFileInfo(path).completeBaseName() + u'.' + ext;
    return QFileInfo::exists(out) ? out : QString();
}

QString readWithLibreOffice(const QString& path, const QString& workDir) {
    const QString csv =
        convertWithLibreOffice(path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), workDir);
    if (csv.isEmpty()) return {};
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace qhfb::test
