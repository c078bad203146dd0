#include "common/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace qhfb {

namespace {
bool isSystemProgramFolder(const QString& absolutePath) {
#ifdef Q_OS_WIN
    Q_UNUSED(absolutePath);
    return false;
#else
    const QString path = QDir::cleanPath(absolutePath);
    for (const char* folder : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/local/games"})
        if (path == QLatin1String(folder)) return true;
    return false;
#endif
}
}  // namespace

bool keepsFilesInProgramFolder(const QString& programDir) {
    if (programDir.isEmpty()) return false;
    const QFileInfo folder(QDir(programDir).absolutePath());
    return folder.isWritable() && !isSystemProgramFolder(folder.canonicalFilePath());
}

}  // namespace qhfb
