#include "cli/OpenTask.h"

#include <QDir>
#include <QFileInfo>

#include "cli/Command.h"

namespace qhfb::cli {

// The compaction's temporary file goes beside the tool, as beside the program.
OpenTask::OpenTask() : store_(QString()) {}

OpenTask::~OpenTask() {
    if (!store_.noSave()) store_.closeData();
}

bool OpenTask::open(const QString& path) {
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(abs).isFile()) {
        err(QStringLiteral("文件不存在: ") + path);
        return false;
    }
    const OpenResult r = store_.loadDataFile(abs);
    if (!r.ok()) {
        err(r.message);
        if (r.recoverable)
            err(QStringLiteral("可用 qhfb recover %1 NEW.qhfb 把能读出的数据另存为新文件。").arg(path));
        return false;
    }
    return true;
}

}  // namespace qhfb::cli
