#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace qhfb {

class Database;
struct WorkingSet;

// The version of the division's rules. Raise it with every change that can give other classes for
// the same data and seed, so that an old fingerprint no longer matches and nobody replays an old
// public division with rules it was not made by.
constexpr int kDivisionVersion = 3;

// The canonical text of everything a run of the chosen grades (jiids, any order) reads: the rules'
// version, the deep-balancing switch, the items (their number, and the counted ones in priority
// order with their kind), the counts of groups and same-name groups that take random draws, then for
// every chosen named grade in ascending id its classes in order with their caps, its in-school
// students by id with their name and the stored value of every counted item, and every preset that
// touches them. Nothing the division writes (classes, deal order, hand-move marks) is in it, so a
// run leaves it unchanged. `ws` must be freshly loaded from `db`.
QString divisionInputText(const WorkingSet& ws, Database& db, const std::vector<int>& grades, bool deep);
// SHA-256 of the canonical text (UTF-8): 64 upper-case hex digits.
QString fingerprintOfText(const QString& canonicalText);
// Loads a working set and fingerprints the division of the chosen grades.
QString divisionFingerprint(Database& db, const std::vector<int>& grades, bool deep);

// "3F2A-9C1B-77E0-12AB…": the first 16 hex digits in groups of 4.
QString shortFingerprint(const QString& hex);
// "数据指纹 3F2A-9C1B-77E0-12AB…"
QString fingerprintLine(const QString& hex);
// Whether a fingerprint someone wrote down names this one: the full value or its short form (at
// least 16 hex digits from the start), dashes, spaces and a trailing "…" ignored, any case.
bool fingerprintMatches(const QString& given, const QString& hex);
// Said after the seed when deeper balancing was on: the seed alone replays another division.
inline const QString kDeepNote = QStringLiteral("（深度均衡）");
// "随机种子：12345", with "（深度均衡）" when the run balanced further.
QString seedLine(std::uint64_t seed, bool deep);

}  // namespace qhfb
