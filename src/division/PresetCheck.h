#pragma once

#include <QString>
#include <vector>

namespace qhfb {

class Database;
struct WorkingSet;

// A preset the division of a grade could not keep, found by comparing every preset with the classes
// in the task file. Held-back students take no part (holding back comes before every other preset).
struct UnmetPreset {
    enum class Kind { PreAssigned, Excluded, Together, Apart, SameName, OverCap };
    Kind kind = Kind::PreAssigned;
    int jiId = 0;
    QString text;  // "未满足 初一: 不同班 张三、李四 同在 3班"
};

// Every unmet preset of grade jiId, in the order pre-assignments, exclusions, together groups, apart
// groups, same-name students, class caps. The presets are those of the working set.
std::vector<UnmetPreset> unmetPresets(const WorkingSet& ws, Database& db, int jiId);

inline const QString kUnmetHead = QStringLiteral("未满足");

}  // namespace qhfb
