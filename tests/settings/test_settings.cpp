/*
 * These tests check how loadIni and saveIni move a Settings and a RecentFiles to and from the
 * fbinfo.ini that iniPathFor places in the program folder. IniFile reads the stored file raw, to
 * check the section and key each value lands under. They cover defaults for a missing file, bare
 * names for recent files beside the program, the stop at the first empty recent entry, and the
 * deep balancing flag.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "support/TestSupport.h"

using namespace qhfb;

TEST(Settings, MissingFileGivesDefaults) {
    test::TempDir dir;
    Settings s;
    s.guiInput = false;
    RecentFiles r;
    r.add(QStringLiteral("/x.qhfb"));
    // When the file is missing, loadIni resets both objects: guiInput, set false above, comes back
    // true, and the one recent entry is gone.
    loadIni(iniPathFor(dir.root()), dir.root(), s, r);
    const Settings d;
    EXPECT_EQ(s.fullCaption, QStringLiteral("青禾分班系统阳光编班现场"));
    EXPECT_EQ(s.fullFontColor, 65535u);
    EXPECT_EQ(s.fullFontColor2, 820723u);
    EXPECT_EQ(s.fullBackColor, 202u);
    EXPECT_EQ(s.lightOpen, 1);
    EXPECT_TRUE(s.guiInput && s.guiYuse && s.guiRight && s.guiLight && s.guiFenban && s.guiField);
    EXPECT_EQ(r.size(), 0);
}

TEST(Settings, RoundTripWithBareNamesForFilesInTheProgramFolder) {
    test::TempDir dir;
    const QString ini = iniPathFor(dir.root());
    Settings s;
    s.fullCaption = QStringLiteral("初一分班现场");
    s.fullBackColor = 0x00123456;
    s.guiInput = false;
    s.minShowSeconds = 30;
    RecentFiles r;
    r.add(QStringLiteral("/elsewhere/b.qhfb"));
    // The file added last is file0. A file in the program folder is stored as its bare name, and
    // loading turns it back into the full path. A file elsewhere keeps its absolute path.
    r.add(dir.path(QStringLiteral("a.qhfb")));
    ASSERT_TRUE(saveIni(ini, dir.root(), s, r));

    IniFile raw;
    ASSERT_TRUE(raw.load(ini));
    EXPECT_EQ(raw.value(QStringLiteral("history_dat"), QStringLiteral("file0")), QStringLiteral("a.qhfb"));
    EXPECT_EQ(raw.value(QStringLiteral("history_dat"), QStringLiteral("file1")),
              QStringLiteral("/elsewhere/b.qhfb"));
    EXPECT_EQ(raw.value(QStringLiteral("guiOption"), QStringLiteral("input")), QStringLiteral("0"));
    // Colours are stored as decimal numbers.
    EXPECT_EQ(raw.value(QStringLiteral("full"), QStringLiteral("backColor")), QString::number(0x00123456));

    Settings back;
    RecentFiles backRecent;
    loadIni(ini, dir.root(), back, backRecent);
    EXPECT_EQ(backRecent.paths(), r.paths());
    EXPECT_EQ(back.fullCaption, s.fullCaption);
    EXPECT_EQ(back.fullBackColor, s.fullBackColor);
    EXPECT_FALSE(back.guiInput);
    EXPECT_EQ(back.minShowSeconds, 30);
}

TEST(Settings, WritingRecentFilesStopsAtTheFirstEmptyEntryAndReadingToo) {
    test::TempDir dir;
    const QString ini = iniPathFor(dir.root());
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[history_dat]\nfile0=/a.qhfb\nfile1=/b.qhfb\nfile2=/c.qhfb\n");
    f.close();

    Settings s;
    RecentFiles one;
    one.add(QStringLiteral("/z.qhfb"));
    // With one recent file, saveIni writes file0 and an empty file1 but leaves the old file2 in
    // place. Loading stops at the empty file1, so /c.qhfb does not come back.
    ASSERT_TRUE(saveIni(ini, dir.root(), s, one));
    IniFile raw;
    raw.load(ini);
    EXPECT_EQ(raw.value(QStringLiteral("history_dat"), QStringLiteral("file0")), QStringLiteral("/z.qhfb"));
    EXPECT_EQ(raw.value(QStringLiteral("history_dat"), QStringLiteral("file1")), QString());
    EXPECT_EQ(raw.value(QStringLiteral("history_dat"), QStringLiteral("file2")), QStringLiteral("/c.qhfb"));

    RecentFiles back;
    loadIni(ini, dir.root(), s, back);
    EXPECT_EQ(back.paths(), QStringList{QStringLiteral("/z.qhfb")});
}

TEST(Settings, DeeperBalancingIsOffUntilTurnedOnAndKept) {
    test::TempDir dir;
    const QString ini = iniPathFor(dir.root());
    Settings s;
    RecentFiles r;
    loadIni(ini, dir.root(), s, r);
    EXPECT_FALSE(s.deepBalance);
    s.deepBalance = true;
    ASSERT_TRUE(saveIni(ini, dir.root(), s, r));
    IniFile raw;
    ASSERT_TRUE(raw.load(ini));
    // The flag is stored as "1" under the fenban section's deep key.
    EXPECT_EQ(raw.value(QStringLiteral("fenban"), QStringLiteral("deep")), QStringLiteral("1"));
    Settings back;
    loadIni(ini, dir.root(), back, r);
    EXPECT_TRUE(back.deepBalance);
}
