/*
 * Keeps the information items of a task as rows of F, with Fid above 2 and lower ids never
 * touched, paired with same-named columns of stu. Priority is stored in R: counted items carry
 * 1..n, and items that do not count carry kNotCounted. The list is always read ordered by R, then
 * Fid. Raising and lowering exchange R with the neighbouring row. Counting changes park the item
 * at 9998 or 9999 and then renumber the counted run. Type changes rewrite the column's values
 * through a float step, and adding or deleting changes both the stu schema and F in one
 * transaction.
 */
#include "division/Factors.h"

#include <QList>
#include <QStringList>

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "taskstore/Database.h"
#include "taskstore/TableRebuild.h"
#include "taskstore/TaskStore.h"

namespace qhfb::factors {

QString deleteQuestion(const QString& name) {
    return QStringLiteral("确定要删除信息项（") + name + QStringLiteral("）吗？");
}

namespace {

const QString kStu = QStringLiteral("stu");

struct ItemRow {
    int fid = 0;
    int mode = 0;
    int r = 0;
};

// The items of the factor list in its order: by R, equal R by Fid.
QList<ItemRow> listedItems(Database& db) {
    QList<ItemRow> rows;
    for (Query q = db.query(QStringLiteral("select Fid, FMode, R from F where Fid>2 order by R, Fid"));
         q.next();)
        rows << ItemRow{q.intValue(0), q.intValue(1), q.intValue(2)};
    return rows;
}

// Returns -1 when the Fid is not among the listed items; raiseItem and lowerItem then report no
// change.
int indexOf(const QList<ItemRow>& rows, int fid) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].fid == fid) return i;
    return -1;
}

void setR(Database& db, int fid, int r) { db.exec(QStringLiteral("update F set R=? where Fid=?"), {r, fid}); }

// Counted items become 1..n in their order.
void renumberCounted(Database& db) {
    QList<int> fids;
    for (Query q = db.query(QStringLiteral("select Fid from F where (R>0) and (R<9999) order by R, Fid"));
         q.next();)
        fids << q.intValue(0);
    // Closes gaps and places a newly counted item: R values 2, 5 and 9998 become 1, 2 and 3.
    int n = 0;
    for (int fid : fids) setR(db, fid, ++n);
}

bool setCounting(Database& db, int fid, bool counted) {
    // The result is null when no row with this Fid above 2 exists. A null R reads as 0, which
    // counts as not counted.
    const QVariant r = db.scalar(QStringLiteral("select ifnull(R,0) from F where Fid=? and Fid>2"), {fid});
    if (r.isNull() || isCounted(r.toInt()) == counted) return false;
    Transaction tx(db);
    // 9998 sorts after every counted R, so renumbering makes the item the last counted one; for
    // example, counted 1, 2 plus 9998 give 1, 2, 3. 9999 falls outside the renumber query, so the
    // remaining items close the gap.
    setR(db, fid, counted ? kNotCounted - 1 : kNotCounted);
    renumberCounted(db);
    tx.commit();
    return true;
}

}  // namespace

QList<FactorRow> factorList(Database& db) {
    QList<FactorRow> rows;
    for (Query q = db.query(QStringLiteral("select Fid, FName, FMode, R from F where Fid>2 order by R, Fid"));
         q.next();) {
        FactorRow row;
        row.fid = q.intValue(0);
        row.name = q.text(1);
        row.mode = q.intValue(2);
        row.r = q.intValue(3);
        switch (row.mode) {
            case kModeGender:
                row.kindText = QStringLiteral("性别");
                break;
            case kModeScore:
                row.kindText = QStringLiteral("分数");
                break;
            case kModeText:
                row.kindText = QStringLiteral("其他文字");
                break;
            default:
                break;
        }
        // Items that do not count show 不影响 instead of the 9999 stored in R.
        row.priorityText = row.counted() ? QString::number(row.r) : QStringLiteral("不影响");
        rows << row;
    }
    return rows;
}

FactorControls factorControls(const QList<FactorRow>& rows, int index) {
    FactorControls c;
    // An index outside the list leaves every control off.
    if (index < 0 || index >= rows.size()) return c;
    const FactorRow& row = rows[index];
    // Up and down are offered only for counted rows. Down is enabled whenever a row follows;
    // lowerItem itself refuses when that next row does not count.
    if (row.counted()) {
        c.upEnabled = index > 0;
        c.downEnabled = index + 1 < rows.size();
    }
    // Deletion is judged by name, the same test deleteItem applies.
    c.deleteEnabled = row.name != QStringLiteral("性别");
    // Only score and text items may switch type, so the gender item keeps both choices disabled.
    c.scoreEnabled = c.textEnabled = row.mode == kModeScore || row.mode == kModeText;
    c.scoreMarked = row.mode == kModeScore;
    c.textMarked = row.mode == kModeText;
    c.countMarked = row.counted();
    c.noCountMarked = !row.counted();
    return c;
}

bool raiseItem(Database& db, int fid) {
    const QList<ItemRow> rows = listedItems(db);
    const int i = indexOf(rows, fid);
    if (i <= 0 || rows[i].mode < 1 || rows[i].r == kNotCounted) return false;
    // The item takes its predecessor's R, and the predecessor takes that value plus one: with
    // predecessor R 3 and this item R 4, this item becomes 3 and the predecessor 4.
    const int c = rows[i - 1].r;
    Transaction tx(db);
    setR(db, rows[i - 1].fid, c + 1);
    setR(db, fid, c);
    tx.commit();
    return true;
}

bool lowerItem(Database& db, int fid) {
    const QList<ItemRow> rows = listedItems(db);
    const int i = indexOf(rows, fid);
    if (i < 0 || i + 1 >= rows.size()) return false;
    const int c = rows[i].r;
    // Items that do not count sit at 9999 after all counted ones, so a counted item never moves
    // below them. With this item R 2 and the next R 3, the next becomes 2 and this one 3.
    if (rows[i + 1].r == kNotCounted) return false;
    Transaction tx(db);
    setR(db, rows[i + 1].fid, c);
    setR(db, fid, c + 1);
    tx.commit();
    return true;
}

bool countItem(Database& db, int fid) { return setCounting(db, fid, true); }

bool stopCountingItem(Database& db, int fid) { return setCounting(db, fid, false); }

ModeChange setFieldMode(Database& db, Prompts& prompts, int fid, int mode) {
    QString name;
    int current = 0;
    {
        Query q = db.query(QStringLiteral("select FName, FMode from F where Fid=? and Fid>2"), {fid});
        if (!q.next()) return ModeChange::Unchanged;
        name = q.text(0);
        current = q.intValue(1);
    }
    // The conversion runs only from score to text or from text to score, and only when the target
    // differs from the current type.
    const bool convertible = current == kModeScore || current == kModeText;
    if (!convertible || (mode != kModeScore && mode != kModeText) || mode == current)
        return ModeChange::Unchanged;
    const QString x = quoteId(name);

    if (mode == kModeScore) {
        // Counts non-empty values that are not numbers; the question is asked only when at least
        // one exists.
        const int nonNumeric =
            db.scalarInt(QStringLiteral("select count(*) from stu where %1<>'' and isnumeric(%1)=0").arg(x));
        if (nonNumeric > 0 &&
            prompts.askWithIcon(kConvertTitle, kConvertQuestion, Prompts::Buttons::YesNo, Prompts::Answer::No,
                                Prompts::Icon::Information) != Prompts::Answer::Yes)
            return ModeChange::Declined;
        Transaction tx(db);
        // Values that are no numbers are emptied; a score column holds tenths as integers.
        db.exec(QStringLiteral("update stu set %1=NULL where isnumeric(%1)=0").arg(x));
        // The float step keeps decimals through the multiplication before the column becomes
        // integer, so the text 97.5 becomes 97.5, then 975.
        alterColumnType(db, kStu, name, QStringLiteral("float"));
        db.exec(QStringLiteral("update stu set %1=%1*10").arg(x));
        alterColumnType(db, kStu, name, QStringLiteral("integer"));
        db.exec(QStringLiteral("update F set FMode=? where Fid=?"), {mode, fid});
        tx.commit();
    } else {
        Transaction tx(db);
        // Back from tenths to the score itself: 975 becomes 97.5, 970 becomes 97.
        alterColumnType(db, kStu, name, QStringLiteral("float"));
        db.exec(QStringLiteral("update stu set %1=round(%1/10,1)").arg(x));
        alterColumnType(db, kStu, name, QStringLiteral("text(50)"));
        db.exec(QStringLiteral("update F set FMode=? where Fid=?"), {mode, fid});
        tx.commit();
    }
    return ModeChange::Changed;
}

bool deleteItem(Database& db, Prompts& prompts, int fid) {
    const QVariant found =
        db.scalar(QStringLiteral("select ifnull(FName,'') from F where Fid=? and Fid>2"), {fid});
    if (found.isNull()) return false;
    const QString name = found.toString();
    if (name == QStringLiteral("性别")) return false;
    // The warning always shows first. Only an explicit OK on the following question deletes, with
    // Cancel as the default answer.
    prompts.warning(kDeleteTitle, kDeleteWarning);
    if (prompts.askWithIcon(kDeleteTitle, deleteQuestion(name), Prompts::Buttons::OkCancel,
                            Prompts::Answer::Cancel, Prompts::Icon::Information) != Prompts::Answer::Ok)
        return false;
    Transaction tx(db);
    // The column is dropped only when stu actually has it, while the F row is deleted either way.
    if (db.columnNames(kStu).contains(name))
        db.exec(QStringLiteral("alter table stu drop column ") + quoteId(name));
    db.exec(QStringLiteral("delete from F where Fid=?"), {fid});
    renumberItems(db);
    tx.commit();
    return true;
}

int addItem(Database& db, Prompts& prompts, const NewItem& typed) {
    // Spaces around the name never count: a name of spaces is empty, and " 语文" is 语文.
    NewItem item = typed;
    item.name = typed.name.trimmed();
    QStringList problems;
    // Every problem is collected, so the user sees all of them in one warning instead of only the
    // first.
    if (charCount(item.name) > kMaxNameLength) problems << kNameTooLong;
    if (item.name.isEmpty()) problems << kNameEmpty;
    if (item.mode != kModeScore && item.mode != kModeText) problems << kNoType;
    if (item.counts != 0 && item.counts != 1) problems << kNoCounting;
    if (!problems.isEmpty()) {
        prompts.warning(kFormTitle, problems.join(QLatin1Char('\n')));
        return 0;
    }
    QStringList existing = db.columnNames(kStu);
    // Existing column names are trimmed before the exact comparison, so a stored " 语文" blocks
    // adding 语文.
    for (QString& name : existing) name = name.trimmed();
    if (existing.contains(item.name)) {
        prompts.warning(kExistsTitle, kExists);
        return 0;
    }
    Transaction tx(db);
    try {
        db.exec(QStringLiteral("alter table stu add column %1 %2")
                    .arg(quoteId(item.name),
                         item.mode == kModeScore ? QStringLiteral("Integer") : QStringLiteral("Text(50)")));
    } catch (const DbError&) {
        // When the database refuses the column, the function returns 0 before commit and no F row
        // is written.
        prompts.message(kAddRefused);
        return 0;
    }
    const int fid = nextId(db, QStringLiteral("F"), QStringLiteral("Fid"));
    // A counted item is placed after the highest priority below 9999: with counted items at 1..4,
    // it gets 5.
    const int r = item.counts == 1 ? db.scalarInt(QStringLiteral("select max(R) from F where R<>9999")) + 1
                                   : kNotCounted;
    db.exec(QStringLiteral("insert into F(Fid,FName,FMode,R) values(?,?,?,?)"),
            {fid, item.name, item.mode, r});
    tx.commit();
    return fid;
}

}  // namespace qhfb::factors
