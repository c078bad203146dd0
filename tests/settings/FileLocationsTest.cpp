#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "common/ProgramFolder.h"
#include "settings/Settings.h"
#include "support/TestSupport.h"

using namespace qhfb;

// fbinfo.ini stays beside a program in a writable folder and moves to the user's configuration
// folder for a program in a read-only or system program folder.
TEST(FileLocations, IniBesideAWritableProgramElseInTheConfigurationFolder) {
    test::ensureCoreApp();
    QStandardPaths::setTestModeEnabled(true);
    const QString config = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                               .filePath(QStringLiteral("fbinfo.ini"));
    test::TempDir dir;

    const QString portable = dir.path(QStringLiteral("portable"));
    ASSERT_TRUE(QDir().mkpath(portable));
    EXPECT_TRUE(keepsFilesInProgramFolder(portable));
    EXPECT_EQ(iniPathFor(portable), portable + QStringLiteral("/fbinfo.ini"));

    // A portable copy may carry a share/ folder of its own: its folder is writable, so it still
    // keeps its files beside itself.
    const QString copy = dir.path(QStringLiteral("copy/bin"));
    ASSERT_TRUE(QDir().mkpath(copy));
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("copy/share/applications"))));
    QFile entry(dir.path(QStringLiteral("copy/share/applications/qinghe-fenban.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_TRUE(keepsFilesInProgramFolder(copy));

    // The system's program folders count as installed even for root, who could write them.
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        if (!QFileInfo(QString::fromLatin1(system)).isDir()) continue;
        EXPECT_FALSE(keepsFilesInProgramFolder(QString::fromLatin1(system))) << system;
    }
    const QString bin = QStringLiteral("/usr/bin");
    EXPECT_EQ(iniPathFor(bin), config);

    // Saving into the configuration folder creates it on a first start.
    QDir(QFileInfo(config).absolutePath()).removeRecursively();
    RecentFiles recent;
    recent.add(dir.path(QStringLiteral("a.qhfb")));
    ASSERT_TRUE(saveIni(iniPathFor(bin), bin, Settings{}, recent));
    RecentFiles back;
    Settings s;
    loadIni(iniPathFor(bin), bin, s, back);
    EXPECT_EQ(back.entry(0), recent.entry(0));

    if (geteuid() != 0) {  // root may write anywhere
        const QString readOnly = dir.path(QStringLiteral("readonly"));
        ASSERT_TRUE(QDir().mkpath(readOnly));
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        EXPECT_FALSE(keepsFilesInProgramFolder(readOnly));
        EXPECT_EQ(iniPathFor(readOnly), config);
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QDir(QFileInfo(config).absolutePath()).removeRecursively();
}
