#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/TestSupport.h"
#include "taskstore/Database.h"
#include "taskstore/TaskFile.h"

namespace qhfb::test {
namespace {

const QString kTaskMime = QStringLiteral("application/x-qinghe-fenban");

// Runs a desktop tool with a scratch XDG_DATA_HOME and no desktop session, so that the generic
// shared-mime-info lookup answers; returns its trimmed standard output.
QString runTool(const QString& dataHome, const QString& program, const QStringList& args) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), dataHome);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // task files have Chinese names
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The MIME package the program installs makes task files known by their name and, once closed, by
// their first 16 bytes whatever they are called.
TEST(DesktopMimeType, TaskFilesAreKnownByGlobAndByTheClosedMarker) {
    for (const char* tool : {"update-mime-database", "xdg-mime"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " missing: run scripts/install-deps.sh";
    TempDir dir;
    const QString data = dir.path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/mime/packages")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QHFB_SOURCE_DIR "/packaging/qinghe-fenban-mime.xml"),
                            data + QStringLiteral("/mime/packages/qinghe-fenban.xml")));
    runTool(data, QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});

    const auto makeDatabase = [&](const QString& name) {
        const QString path = dir.path(name);
        Database db;
        db.open(path, false, true);
        db.exec(QStringLiteral("create table ji (jiid integer)"));
        db.close();
        return path;
    };
    const QString open = makeDatabase(QStringLiteral("任务.qhfb"));
    const QString renamed = makeDatabase(QStringLiteral("renamed-task.dat"));
    ASSERT_TRUE(taskfile::markClosed(renamed));
    const QString plain = makeDatabase(QStringLiteral("other.dat"));  // a database of someone else

    const auto query = [&](const QString& path) {
        return runTool(data, QStringLiteral("xdg-mime"),
                       {QStringLiteral("query"), QStringLiteral("filetype"), path});
    };
    const std::string task = kTaskMime.toStdString();
    EXPECT_EQ(query(open).toStdString(), task);
    EXPECT_EQ(query(renamed).toStdString(), task);
    EXPECT_NE(query(plain).toStdString(), task);
}

}  // namespace
}  // namespace qhfb::test
