/*
 * Maps the program's Settings and recent-file list to and from keys in an INI file through
 * IniFile. iniPathFor chooses between the program folder and the per-user configuration folder.
 * loadIni fills every field, falling back to a default-constructed Settings when a key is missing
 * or not a number. saveIni first loads the existing file so that keys it does not write survive,
 * then overwrites its own. Recent files inside the program folder are stored as bare names and
 * resolved against that folder again on load.
 */
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/ProgramFolder.h"
#include "settings/IniFile.h"

namespace qhfb {

namespace {
const QString kHistory = QStringLiteral("history_dat");
const QString kFull = QStringLiteral("full");
const QString kLight = QStringLiteral("light");
const QString kGui = QStringLiteral("guiOption");
const QString kUpdate = QStringLiteral("update");
const QString kFenban = QStringLiteral("fenban");

// The fallback is used when the key is missing, since an empty value fails toInt, or when the
// value is not an integer.
int readInt(const IniFile& ini, const QString& s, const QString& k, int fallback) {
    bool ok = false;
    const int v = ini.value(s, k).toInt(&ok);
    return ok ? v : fallback;
}
quint32 readColor(const IniFile& ini, const QString& s, const QString& k, quint32 fallback) {
    bool ok = false;
    // Read as a 64-bit number before the cast, so any quint32 written by QString::number, up to
    // 4294967295, reads back intact.
    const qlonglong v = ini.value(s, k).toLongLong(&ok);
    return ok ? static_cast<quint32>(v) : fallback;
}
// Any nonzero number reads as true, while a value that is not a number gives the fallback.
bool readBool(const IniFile& ini, const QString& s, const QString& k, bool fallback) {
    return readInt(ini, s, k, fallback ? 1 : 0) != 0;
}
QString boolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

// Only a file directly in the folder counts, not one in a subfolder. Both sides are made absolute
// before comparing, and an empty folder never matches.
bool inFolder(const QString& path, const QString& folder) {
    return !folder.isEmpty() && QFileInfo(path).absolutePath() == QDir(folder).absolutePath();
}
}  // namespace

QString iniPathFor(const QString& programDir) {
    const QString folder = keepsFilesInProgramFolder(programDir)
                               ? programDir
                               : QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(folder).filePath(QString::fromLatin1(kIniFileName));
}

void loadIni(const QString& iniPath, const QString& programDir, Settings& s, RecentFiles& recent) {
    IniFile ini;
    ini.load(iniPath);
    QStringList files;
    // Keys file0, file1 and so on are read in order up to the capacity, stopping at the first
    // empty or missing one. A value with no slash or backslash is a bare name that saveIni stored
    // for the program folder.
    for (int n = 0; n < RecentFiles::kCapacity; ++n) {
        const QString v = ini.value(kHistory, QStringLiteral("file%1").arg(n));
        if (v.isEmpty()) break;
        const bool bare = !v.contains(QLatin1Char('/')) && !v.contains(QLatin1Char('\\'));
        files << (bare ? QDir(programDir).filePath(v) : v);
    }
    recent.setPaths(files);

    const Settings d;
    // contains is used here so that a caption stored empty stays empty, whereas an empty host
    // below falls back to the default.
    s.fullCaption = ini.contains(kFull, QStringLiteral("caption"))
                        ? ini.value(kFull, QStringLiteral("caption"))
                        : d.fullCaption;
    s.fullFontColor = readColor(ini, kFull, QStringLiteral("fontColor"), d.fullFontColor);
    s.fullFontColor2 = readColor(ini, kFull, QStringLiteral("fontColor2"), d.fullFontColor2);
    s.fullBackColor = readColor(ini, kFull, QStringLiteral("backColor"), d.fullBackColor);
    s.alwayFull = readInt(ini, kFull, QStringLiteral("alwayFull"), d.alwayFull);
    s.minShowSeconds = readInt(ini, kFull, QStringLiteral("min"), d.minShowSeconds);
    s.deepBalance = readBool(ini, kFenban, QStringLiteral("deep"), d.deepBalance);
    s.lightOpen = readInt(ini, kLight, QStringLiteral("open"), d.lightOpen);
    s.guiYuse = readBool(ini, kGui, QStringLiteral("yuse"), d.guiYuse);
    s.guiLight = readBool(ini, kGui, QStringLiteral("light"), d.guiLight);
    s.guiFenban = readBool(ini, kGui, QStringLiteral("fenban"), d.guiFenban);
    s.guiField = readBool(ini, kGui, QStringLiteral("field"), d.guiField);
    s.guiInput = readBool(ini, kGui, QStringLiteral("input"), d.guiInput);
    s.guiRight = readBool(ini, kGui, QStringLiteral("right"), d.guiRight);
    const QString host = ini.value(kUpdate, QStringLiteral("host"));
    s.updateHost = host.isEmpty() ? d.updateHost : host;
}

bool saveIni(const QString& iniPath, const QString& programDir, const Settings& s,
             const RecentFiles& recent) {
    QDir().mkpath(QFileInfo(iniPath).absolutePath());  // the configuration folder of a first start
    IniFile ini;
    ini.load(iniPath);  // keeps the recent-file keys after the first empty one as they are
    // Entries are written up to and including the first empty path. That empty key is where
    // loadIni stops, so leftover keys from a longer list are not read back.
    for (int n = 0; n < RecentFiles::kCapacity; ++n) {
        const QString path = recent.entry(n);
        const QString stored = inFolder(path, programDir) ? QFileInfo(path).fileName() : path;
        ini.setValue(kHistory, QStringLiteral("file%1").arg(n), stored);
        if (path.isEmpty()) break;
    }
    ini.setValue(kFull, QStringLiteral("caption"), s.fullCaption);
    ini.setValue(kFull, QStringLiteral("fontColor"), QString::number(s.fullFontColor));
    ini.setValue(kFull, QStringLiteral("fontColor2"), QString::number(s.fullFontColor2));
    ini.setValue(kFull, QStringLiteral("backColor"), QString::number(s.fullBackColor));
    ini.setValue(kFull, QStringLiteral("alwayFull"), QString::number(s.alwayFull));
    ini.setValue(kFull, QStringLiteral("min"), QString::number(s.minShowSeconds));
    ini.setValue(kFenban, QStringLiteral("deep"), boolText(s.deepBalance));
    ini.setValue(kLight, QStringLiteral("open"), QString::number(s.lightOpen));
    ini.setValue(kGui, QStringLiteral("yuse"), boolText(s.guiYuse));
    ini.setValue(kGui, QStringLiteral("light"), boolText(s.guiLight));
    ini.setValue(kGui, QStringLiteral("fenban"), boolText(s.guiFenban));
    ini.setValue(kGui, QStringLiteral("field"), boolText(s.guiField));
    ini.setValue(kGui, QStringLiteral("input"), boolText(s.guiInput));
    ini.setValue(kGui, QStringLiteral("right"), boolText(s.guiRight));
    ini.setValue(kUpdate, QStringLiteral("host"), s.updateHost);
    // Returns false when the file cannot be opened or its commit fails.
    return ini.save(iniPath);
}

}  // namespace qhfb
