/*
 * Writes the per-student presets to teshu rows and the group presets to tong rows, and builds
 * display text from the database or from the loaded working set. Pre-assignment and exclusion go
 * through setOnFirstRow, which keeps the two fields on one row from naming the same class.
 * GroupDraft gathers picked students of one grade, and createGroup then stores them under a new
 * group number. presetLists reads only the WorkingSet arrays, never the database.
 */
#include "presets/PresetStore.h"

#include <QSet>

#include "common/TextHelpers.h"
#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb::presets {

namespace {

// Sets field to value on the student's first teshu row, appending the row when there is none; when
// `other` holds the same value it is cleared on that row.
void setOnFirstRow(Database& db, int stuId, const QString& field, int value,
                   const QString& other = QString()) {
    // The rowid lookup and the writes that depend on it run in one transaction, committed at the
    // end.
    Transaction tx(db);
    const QVariant rowid =
        db.scalar(QStringLiteral("select rowid from teshu where stuId=? order by rowid limit 1"), {stuId});
    // The student has no teshu row yet. The new row sets only stuId and the field; its other
    // columns take their table defaults.
    if (rowid.isNull()) {
        db.exec(QStringLiteral("insert into teshu(stuId,%1) values(?,?)").arg(quoteId(field)),
                {stuId, value});
    } else {
        db.exec(QStringLiteral("update teshu set %1=? where rowid=?").arg(quoteId(field)), {value, rowid});
        // Example: setPreAssignment(s, 5) on a row with bufen=5 sets yufen=5 and bufen=0, but a
        // row with bufen=3 keeps it. Hold-back passes no other field, so nothing is cleared.
        if (!other.isEmpty())
            db.exec(QStringLiteral("update teshu set %1=0 where rowid=? and %1=?").arg(quoteId(other)),
                    {rowid, value});
    }
    tx.commit();
}

void clearField(Database& db, int stuId, const QString& field) {
    db.exec(QStringLiteral("update teshu set %1=0 where stuId=?").arg(quoteId(field)), {stuId});
}

// An id that is negative or past the end gives an empty name rather than an out-of-range index.
QString nameOf(const std::vector<QString>& names, int id) {
    return id >= 0 && id < static_cast<int>(names.size()) ? names[id] : QString();
}

}  // namespace

void setPreAssignment(Database& db, int stuId, int banId) {
    setOnFirstRow(db, stuId, QStringLiteral("yufen"), banId, QStringLiteral("bufen"));
}

void setExclusion(Database& db, int stuId, int banId) {
    setOnFirstRow(db, stuId, QStringLiteral("bufen"), banId, QStringLiteral("yufen"));
}

void setHoldBack(Database& db, int stuId) { setOnFirstRow(db, stuId, QStringLiteral("nopai"), 1); }

void clearPreAssignment(Database& db, int stuId) { clearField(db, stuId, QStringLiteral("yufen")); }
void clearExclusion(Database& db, int stuId) { clearField(db, stuId, QStringLiteral("bufen")); }
void clearHoldBack(Database& db, int stuId) { clearField(db, stuId, QStringLiteral("nopai")); }

QString GroupDraft::add(int stuId, const QString& grade) {
    // The grade check comes before the duplicate check, so a member picked again with a different
    // grade text is still refused.
    if (hasGrade_ && grade != grade_) return kSameGrade;
    if (members_.contains(stuId)) return QString();
    if (!hasGrade_) {
        grade_ = grade;
        hasGrade_ = true;
    }
    members_ << stuId;
    return QString();
}

int createGroup(Database& db, GroupKind kind, const QList<int>& members) {
    // Duplicates are dropped and the first occurrence is kept, so [4,7,4] becomes [4,7]. One
    // student repeated gives a single member, so no group is made.
    QList<int> distinct;
    for (int s : members)
        if (!distinct.contains(s)) distinct << s;
    if (distinct.size() < 2) return 0;
    const QString column = kind == GroupKind::Together ? QStringLiteral("tong") : QStringLiteral("butong");
    const QString other = kind == GroupKind::Together ? QStringLiteral("butong") : QStringLiteral("tong");
    Transaction tx(db);
    // The new z is the largest z in tong plus one, read inside the transaction. Deleting the
    // highest group makes its number free again for the next group.
    const int z = db.maxId(QStringLiteral("tong"), QStringLiteral("z")) + 1;
    for (int s : distinct)
        db.exec(QStringLiteral("insert into tong(z,%1,%2) values(?,?,0)").arg(column, other), {z, s});
    tx.commit();
    return z;
}

void deleteGroup(Database& db, int z) { db.exec(QStringLiteral("delete from tong where z=?"), {z}); }

QList<ClassChoice> classChoices(Database& db, int stuId) {
    QList<ClassChoice> list;
    // The student's 年级 text is matched to a grade by name, and min(jiid) picks the lowest grade id
    // when names repeat. A text that matches no grade makes the subquery NULL, so no class joins.
    for (Query q = db.query(QStringLiteral("select ban.banid, ban.banName from stu join ban on ban.jiid="
                                           "(select min(jiid) from ji where ji.jiName=stu.年级) "
                                           "where stu.stuId=? order by ban.banid"),
                            {stuId});
         q.next();)
        list << ClassChoice{q.intValue(0), q.text(1)};
    return list;
}

QString studentBarText(Database& db, int stuId) {
    QString text;
    if (stuId <= 0) return text;
    // Scores are stored in tenths; the bar shows them as every list does.
    QSet<QString> scores;
    for (Query f = db.query(QStringLiteral("select FName from F where FMode=2")); f.next();) scores.insert(f.text(0));
    Query q = db.query(QStringLiteral("select * from stu where stuId=?"), {stuId});
    if (!q.next()) return text;
    // Every column up to and including stuId is skipped. A table with no stuId column would
    // therefore show nothing.
    bool afterId = false;
    for (int c = 0; c < q.columnCount(); ++c) {
        const QString field = q.columnName(c);
        if (!afterId) {
            afterId = field.compare(QStringLiteral("stuId"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (field.compare(QStringLiteral("banId"), Qt::CaseInsensitive) == 0 ||
            field.compare(QStringLiteral("state"), Qt::CaseInsensitive) == 0 ||
            field.compare(QStringLiteral("orderId"), Qt::CaseInsensitive) == 0 || q.isNull(c) ||
            q.text(c).isEmpty())
            continue;
        const QString value =
            scores.contains(field) ? QString::number(q.realValue(c) / 10.0, 'g', 12) : q.text(c);
        text += QLatin1Char(' ') + field + QLatin1Char(':') + value;
        // The length is checked after each field is appended, so the text can pass kBarTextMax by
        // up to one whole field before "..." is added.
        if (charCount(text) > kBarTextMax) {
            text += QStringLiteral("...");
            break;
        }
    }
    return text;
}

PresetLists presetLists(const WorkingSet& ws) {
    PresetLists lists;
    const QString sep = QStringLiteral("  ");
    // yufenStu and yufenBan are parallel arrays read by index. An entry whose student id is 0 or
    // below is skipped, and bufen is handled the same way.
    for (size_t i = 0; i < ws.yufenStu.size(); ++i) {
        const int s = ws.yufenStu[i];
        if (s > 0)
            lists.preAssign << PresetEntry{s, 0,
                                           nameOf(ws.stuName, s) + sep + QStringLiteral("预分班至") + sep +
                                               nameOf(ws.banName, ws.yufenBan[i])};
    }
    for (size_t i = 0; i < ws.bufenStu.size(); ++i) {
        const int s = ws.bufenStu[i];
        if (s > 0)
            lists.exclude << PresetEntry{s, 0,
                                         nameOf(ws.stuName, s) + sep + QStringLiteral("不要分班至") + sep +
                                             nameOf(ws.banName, ws.bufenBan[i])};
    }
    for (int s : ws.nopaiStu)
        if (s > 0)
            lists.holdBack << PresetEntry{s, 0, nameOf(ws.stuName, s) + sep + QStringLiteral("暂不分班")};
    // Groups are read as z 1..zMax with slots 1..zSize. A z gets an entry only in a list where
    // some slot holds a positive student id.
    for (int z = 1; z <= ws.zMax; ++z) {
        QString together, apart;
        for (int k = 1; k <= ws.zSize; ++k) {
            const int t = ws.tongStu.at(z, k);
            const int b = ws.butongStu.at(z, k);
            if (t > 0) together += nameOf(ws.stuName, t) + QLatin1Char(' ');
            if (b > 0) apart += nameOf(ws.stuName, b) + QLatin1Char(' ');
        }
        if (!together.isEmpty()) lists.together << PresetEntry{0, z, together + QStringLiteral("分为同一班")};
        if (!apart.isEmpty()) lists.apart << PresetEntry{0, z, apart + QStringLiteral("不要分为同一班")};
    }
    return lists;
}

}  // namespace qhfb::presets
