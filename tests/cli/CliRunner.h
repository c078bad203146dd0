#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qhfb::test {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the qhfb tool as a separate process.
inline CliResult runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QHFB_CLI_PATH), args);
    p.waitForFinished(120000);
    CliResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The console of Windows ends its lines with CR LF; the tests read them as the lines they are.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.err = QString::fromUtf8(p.readAllStandardError()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return r;
}

}  // namespace qhfb::test
