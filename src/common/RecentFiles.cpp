/*
 * Keeps the recent-file list: add moves a path to the front, and setPaths keeps entries up to the
 * first empty one or kCapacity.
 */
#include "common/RecentFiles.h"

namespace qhfb {

void RecentFiles::add(const QString& path) {
    QStringList next{path};
    for (const QString& p : paths_)
        if (p != path && !p.isEmpty()) next << p;
    setPaths(next);
}

void RecentFiles::setPaths(const QStringList& paths) {
    paths_.clear();
    for (const QString& p : paths) {
        if (p.isEmpty()) break;
        if (paths_.size() == kCapacity) break;
        paths_ << p;
    }
}

}  // namespace qhfb
