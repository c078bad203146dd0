#pragma once

#include <QStringList>

namespace qhfb {

// Task file paths, most recently opened first, at most 50. Entry 0 is the file opened last.
class RecentFiles {
public:
    static constexpr int kCapacity = 50;

    // Puts path first; earlier copies of it (exact, case-sensitive) are dropped; the oldest falls off.
    void add(const QString& path);
    QString entry(int n) const { return n >= 0 && n < paths_.size() ? paths_.at(n) : QString(); }
    const QStringList& paths() const { return paths_; }
    void setPaths(const QStringList& paths);
    int size() const { return static_cast<int>(paths_.size()); }

private:
    QStringList paths_;
};

}  // namespace qhfb
