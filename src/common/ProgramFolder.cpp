#include "common/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#if defined(_WIN32)
// Qt reads a file's access rights on NTFS only while this counter is above zero.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace qhfb {

#if !defined(_WIN32)
namespace {
bool isSystemProgramFolder(const QString& absolutePath) {
    const QString path = QDir::cleanPath(absolutePath);
    for (const char* folder : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/local/games"})
        if (path == QLatin1String(folder)) return true;
    return false;
}
}  // namespace
#endif

bool keepsFilesInProgramFolder(const QString& programDir) {
    if (programDir.isEmpty()) return false;
#if defined(_WIN32)
    // The setup program leaves its uninstaller beside the programs it installed.
    const QDir dir(programDir);
    const bool installed = QFileInfo::exists(dir.filePath(QStringLiteral("uninstall.exe")));
    ++qt_ntfs_permission_lookup;
    const bool writable = QFileInfo(dir.absolutePath()).isWritable();
    --qt_ntfs_permission_lookup;
    return !installed && writable;
#else
    const QFileInfo folder(QDir(programDir).absolutePath());
    return folder.isWritable() && !isSystemProgramFolder(folder.canonicalFilePath());
#endif
}

}  // namespace qhfb
