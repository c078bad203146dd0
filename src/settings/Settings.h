#pragma once

#include <QString>

#include "common/RecentFiles.h"

namespace qhfb {

// Everything fbinfo.ini holds besides the recent files, with the defaults of a first start.
// Colours are 0x00BBGGRR integers.
struct Settings {
    // [full] the full-screen show
    QString fullCaption = QStringLiteral("青禾分班系统阳光编班现场");
    quint32 fullFontColor = 65535;    // yellow
    quint32 fullFontColor2 = 820723;  // orange
    quint32 fullBackColor = 202;      // dark red
    int alwayFull = 0;
    int minShowSeconds = 0;
    // [fenban] deep: after the automatic division, balance the classes further (深度均衡)
    bool deepBalance = false;
    // [light]
    int lightOpen = 1;
    // [guiOption] which optional controls show
    bool guiYuse = true;
    bool guiLight = true;
    bool guiFenban = true;
    bool guiField = true;
    bool guiInput = true;
    bool guiRight = true;
    // [update] the server the new-version check asks; HTTPS only
    QString updateHost = QStringLiteral("https://update.invalid");
};

constexpr const char* kIniFileName = "fbinfo.ini";
// fbinfo.ini beside the program, or in the user's configuration folder when the program folder
// does not keep files (keepsFilesInProgramFolder).
QString iniPathFor(const QString& programDir);

// Reads every key; missing keys keep their defaults, a missing or unreadable file gives the defaults
// and an empty recent-files list. Recent files stored as bare names get the program folder in front.
void loadIni(const QString& iniPath, const QString& programDir, Settings& settings, RecentFiles& recent);
// Writes every key. Recent files in the program folder are written as bare names; writing them stops
// at the first empty entry (written empty), keys after it are left as they are. False when the file
// could not be written.
bool saveIni(const QString& iniPath, const QString& programDir, const Settings& settings,
             const RecentFiles& recent);

}  // namespace qhfb
