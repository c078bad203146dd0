#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "ShellTestSupport.h"
#include "settings/IniFile.h"
#include "taskstore/TaskFile.h"

namespace qhfb::test {
namespace {

constexpr uid_t kNobody = 65534;

QByteArray head(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}

// The real program, copied to a folder of its own, started offscreen on a task file and ended by a
// signal once it has the file open. `asUser` runs it under that user id (root may write anywhere).
struct ProgramRun {
    QString program;
    QString home;
    uid_t asUser = 0;

    void endBySignal(const QString& task, int sig) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (asUser) {
            const QString id = QString::number(asUser);
            p.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), program, task});
        } else {
            p.start(program, {task});
        }
        ASSERT_TRUE(p.waitForStarted());
        // The open puts the database header back in place of the closed-file marker.
        ASSERT_TRUE(waitFor([&] { return head(task) == taskfile::databaseHeader(); })) << "never opened";
        QThread::msleep(300);
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "signal " << sig;
        EXPECT_EQ(head(task), taskfile::closedMarker()) << "signal " << sig;
    }
};

// Copies the built program into folder (a hard link where the file system allows).
QString placeProgram(const QString& folder) {
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QStringLiteral("qinghe-fenban"));
    if (::link(QFile::encodeName(QStringLiteral(QHFB_PROGRAM)).constData(),
               QFile::encodeName(target).constData()) != 0)
        QFile::copy(QStringLiteral(QHFB_PROGRAM), target);
    return target;
}

QString copyTask(const School& school, const QString& path) {
    QFile::copy(school.fx.path(), path);
    return path;
}

QStringList recentIn(const QString& ini) {
    IniFile f;
    f.load(ini);
    QStringList files;
    for (int n = 0; n < 3; ++n)
        files << f.value(QStringLiteral("history_dat"), QStringLiteral("file%1").arg(n));
    return files;
}

// A logout, a closed terminal or Ctrl+C ends the program as its close button does: the settings
// are written and the task file carries its closed-file marker.
TEST(ProgramEnd, EndSignalsCloseTheTaskAndSaveTheSettings) {
    School school;
    TempDir dir;
    ProgramRun run{placeProgram(dir.path(QStringLiteral("program"))), dir.path(QStringLiteral("home"))};
    QDir().mkpath(run.home + QStringLiteral("/run"));
    QFile::setPermissions(run.home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString ini = dir.path(QStringLiteral("program/fbinfo.ini"));
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        QFile::remove(ini);
        const QString task = copyTask(school, dir.path(QStringLiteral("task%1.qhfb").arg(sig)));
        run.endBySignal(task, sig);
        EXPECT_EQ(recentIn(ini).value(0), task) << "signal " << sig;
    }
}

// Installed where it may not write, the program keeps its settings in the user's configuration
// folder: the recent files of the first start are still there at the second.
TEST(ProgramEnd, ReadOnlyInstallKeepsRecentFilesAcrossStarts) {
    School school;
    TempDir dir;
    ProgramRun run;
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv missing";
        run.asUser = kNobody;
    }
    const QString prefix = dir.path(QStringLiteral("usr"));
    run.program = placeProgram(prefix + QStringLiteral("/bin"));
    QDir().mkpath(prefix + QStringLiteral("/share/applications"));
    QFile::copy(QStringLiteral(QHFB_SOURCE_DIR "/packaging/qinghe-fenban.desktop"),
                prefix + QStringLiteral("/share/applications/qinghe-fenban.desktop"));
    run.home = dir.path(QStringLiteral("home"));
    const QString tasks = dir.path(QStringLiteral("tasks"));
    QDir().mkpath(run.home + QStringLiteral("/run"));
    QDir().mkpath(tasks);
    const QString first = copyTask(school, tasks + QStringLiteral("/一.qhfb"));
    const QString second = copyTask(school, tasks + QStringLiteral("/二.qhfb"));

    const auto chmodAll = [&](mode_t dirs) {
        for (const QString& d : {prefix, prefix + QStringLiteral("/bin"), prefix + QStringLiteral("/share"),
                                 prefix + QStringLiteral("/share/applications")})
            ::chmod(QFile::encodeName(d).constData(), dirs);
    };
    ::chmod(QFile::encodeName(dir.root()).constData(), 0755);
    chmodAll(0555);
    ::chmod(QFile::encodeName(run.home + QStringLiteral("/run")).constData(), 0700);
    if (run.asUser) {
        for (const QString& p : {run.home, run.home + QStringLiteral("/run"), tasks, first, second})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), run.asUser, run.asUser), 0);
    }

    run.endBySignal(first, SIGTERM);
    run.endBySignal(second, SIGTERM);
    chmodAll(0755);

    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/bin/fbinfo.ini")));
    const QString ini = run.home + QStringLiteral("/.config/qinghe-fenban/fbinfo.ini");
    EXPECT_EQ(recentIn(ini), (QStringList{second, first, QString()}));
}

// Packagers and scripts ask for the usage and the version where there is no display.
TEST(ProgramOptions, HelpAndVersionPrintWithoutAWindow) {
    const struct {
        const char* option;
        const char* expected;
    } cases[] = {{"--help", "用法：qinghe-fenban"}, {"--version", "qinghe-fenban 5.21 <2024.9.7>"}};
    for (const auto& c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        QProcess p;
        p.setProcessEnvironment(env);  // no DISPLAY, no platform: a window could not open
        p.start(QStringLiteral(QHFB_PROGRAM), {QString::fromLatin1(c.option)});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.option;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(p.exitCode(), 0) << c.option;
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QString::fromUtf8(c.expected)))
            << c.option;
    }
}

// Mistakes on the command line and a missing display are told in Chinese before any window,
// with a status scripts can test.
TEST(ProgramOptions, MistakesAndAMissingDisplayAreToldInChinese) {
    TempDir dir;
    const QString readOnly = dir.path(QStringLiteral("只读"));
    QDir().mkpath(readOnly);
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    const bool root = geteuid() == 0;  // root may write into a read-only folder
    const struct {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--frobnicate")}, 2, "未知的选项“--frobnicate”"},
        {{QStringLiteral("-x"), QStringLiteral("a.qhfb")}, 2, "用法：qinghe-fenban"},
        {{QStringLiteral("--screenshots")}, 2, "--screenshots 后面需要一个保存截图的目录"},
        {{QStringLiteral("--screenshots"), QStringLiteral("/proc/qhfb-shots")}, 1, "无法写入截图目录"},
        {{}, 1, "青禾分班需要图形界面"},
        {{QStringLiteral("-platform"), QStringLiteral("xcb")}, 1, "青禾分班需要图形界面"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), dir.root());
        QProcess p;
        p.setProcessEnvironment(env);  // no DISPLAY, no WAYLAND_DISPLAY, no platform
        p.start(QStringLiteral(QHFB_PROGRAM), c.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << c.says;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.says;
        EXPECT_EQ(p.exitCode(), c.status) << c.says;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << c.says << " / " << err.toStdString();
    }
    if (!root) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QHFB_PROGRAM), {QStringLiteral("--screenshots"), readOnly + QStringLiteral("/a")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1);
    }
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

}  // namespace
}  // namespace qhfb::test
