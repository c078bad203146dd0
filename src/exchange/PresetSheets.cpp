/*
 * Checks spreadsheet rows of student presets against the task database, stores them, applies batch
 * class moves, and exports the current presets as an .xls sheet. checkPresetSheet counts the data
 * rows and passes the sheet to one of two checkers. The row checker handles one student per row,
 * for pre-assignment, exclusion, hold-back and moves. The group checker handles one group per row.
 * Both fill a PresetSheetCheck with resolved ids, messages and a preview grid. That check is the
 * only input of storePresets, or of applyClassMoves for the move kind, and each writes inside one
 * transaction; the export side writes headings the checkers accept.
 */
#include "exchange/PresetSheets.h"

#include <QFile>
#include <QHash>

#include "common/Prompts.h"
#include "common/TextHelpers.h"
#include "division/BalanceState.h"
#include "division/ManualMove.h"
#include "division/MoveJournal.h"
#include "division/WorkingSet.h"
#include "presets/PresetStore.h"
#include "taskstore/Database.h"

namespace qhfb {
namespace {

// Most member names read from one group row (columns 2 through 21), and also the number of member
// headings an empty group export writes.
constexpr int kMaxMembers = 20;

// Heading texts that checked sheets must carry in row 1 and that exports write; the checks compare
// the raw heading cells, with no normalisation.
const QString kGradeTitle = QStringLiteral("年级");
const QString kNameTitle = QStringLiteral("姓名");

// Students of the task by grade id and stored name, deleted ones included, in ascending id.
class StudentIndex {
public:
    // Builds the whole index from one query; without a stu table it stays empty and every lookup
    // misses. The grade id comes from joining the student's grade name to ji, so students with the
    // same name in different grades fall under different keys.
    explicit StudentIndex(Database& db) {
        if (!db.hasTable(QStringLiteral("stu"))) return;
        for (Query q = db.query(QStringLiteral("select stu.stuId, stu.姓名, ji.jiid from stu left join ji on "
                                               "stu.年级=ji.jiName order by stu.stuId"));
             q.next();)
            byKey_[key(q.intValue(2), q.text(1))].push_back(q.intValue(0));
    }
    // Returns every id stored under the key, and the caller tells 0 (not found), 1 (matched) and
    // more (same-name clash) apart. The static empty vector lets a miss also return a reference.
    const std::vector<int>& find(int gradeId, const QString& name) const {
        static const std::vector<int> none;
        auto it = byKey_.constFind(key(gradeId, name));
        return it == byKey_.constEnd() ? none : *it;
    }

private:
    static QString key(int gradeId, const QString& name) {
        return QString::number(gradeId) + QLatin1Char('|') + name;
    }
    QHash<QString, std::vector<int>> byKey_;
};

QString sameNameMessage(const QString& name, const QString& grade) {
    return QStringLiteral("%1（年级：%2）存在同名同姓，请导入后在青禾分班中手工另外设置。").arg(name, grade);
}

QString gradeMissingMessage(int row, const QString& grade) {
    return QStringLiteral(
               "检查数据至第%1行时发现年级名称与系统不对应，系统中并没有年级“%2”，请确保导入内容一字不差。")
        .arg(row)
        .arg(grade);
}

// Counts data rows from sheet row 2 down to the first row whose column 1 or column 2 is empty;
// rows after such a gap are never read. Example: rows 2 to 4 filled and row 5 without a name gives
// 3.
int countRows(const SheetData& sheet) {
    int n = 0;
    while (!sheet.isEmpty(n + 2, 1) && !sheet.isEmpty(n + 2, 2)) ++n;
    return n;
}

// Each row is normalised and its grade resolved. For kinds other than hold-back, which has no
// class column, the class is then resolved within that grade. Last, the student is looked up by
// grade and name. Rows that fail are still kept with stuId 0, so the preview shows every row. Only
// rows that match exactly one student count in matched and carry ids.
void checkRowSheet(const SheetData& sheet, Database& db, PresetSheetCheck& check, Prompts& prompts, int n) {
    const bool holdBack = check.kind == PresetKind::HoldBack;
    // A wrong heading stops before any row is read, leaving importable false.
    if (sheet.text(1, 1) != kGradeTitle || sheet.text(1, 2) != kNameTitle) {
        const QString text =
            holdBack ? QStringLiteral("第1列固定为年级，第2列固定为姓名，是必填的。")
                     : QStringLiteral("第1列固定为年级，第2列固定为姓名，第3列固定为班，是必填的。");
        check.messages << text;
        prompts.message(text);
        return;
    }
    const TaskNames names = TaskNames::load(db);
    const StudentIndex students(db);
    for (int k = 1; k <= n; ++k) {
        const int r = k + 1;
        PresetSheetCheck::Row row;
        const QString grade = normalizeText(sheet.text(r, 1));
        const QString name = normalizeText(sheet.text(r, 2));
        const QString cls = holdBack ? QString() : normalizeText(sheet.text(r, 3));
        row.texts << grade << name;
        if (!holdBack) row.texts << cls;
        const int gradeId = names.gradeId(grade);
        // An unknown grade aborts the whole check: earlier rows and the match count are discarded,
        // so nothing of the sheet can be imported.
        if (!gradeId) {
            const QString text = gradeMissingMessage(r, grade);
            check.messages << text;
            prompts.message(text);
            check.rows.clear();
            check.matched = 0;
            return;
        }
        const int classId = holdBack ? 0 : names.classId(gradeId, cls);
        // For hold-back classId stays 0, and only the student lookup decides the row.
        if (classId || holdBack) {
            const std::vector<int>& found = students.find(gradeId, name);
            if (found.empty()) {
                check.messages
                    << QStringLiteral(
                           "第%1位学生找不到，青禾分班数据中不存在%2 的%3，请确保导入内容一字不差。")
                           .arg(k)
                           .arg(grade, name);
            } else if (found.size() == 1) {
                row.gradeId = gradeId;
                row.stuId = found[0];
                row.classId = classId;
                ++check.matched;
            } else {
                check.messages << sameNameMessage(name, grade);
            }
        } else {
            check.messages
                << QStringLiteral(
                       "第%1位学生的班级填错，青禾分班数据中的%2 并没有班级名“%3”，请确保导入内容一字不差。")
                       .arg(k)
                       .arg(grade, cls);
        }
        // Pushed whatever the outcome, so rows and preview keep the sheet's order and count.
        check.rows.push_back(row);
    }
    // Heading of the preview's class column; it is left empty for other kinds and not added at all
    // for hold-back.
    QString fourth;
    switch (check.kind) {
        case PresetKind::Assign:
            fourth = QStringLiteral("预分班");
            break;
        case PresetKind::Exclude:
            fourth = QStringLiteral("不分到");
            break;
        case PresetKind::Move:
            fourth = QStringLiteral("调至..");
            break;
        default:
            break;
    }
    check.preview.titles << QStringLiteral("序号") << kGradeTitle << kNameTitle;
    if (!holdBack) check.preview.titles << fourth;
    for (size_t k = 0; k < check.rows.size(); ++k)
        check.preview.rows.push_back(QStringList{QString::number(k + 1)} + check.rows[k].texts);
    // One matched row is enough; unmatched rows are skipped at storing time by their zero stuId.
    check.importable = check.matched > 0;
}

// Column 1 holds the grade and the following cells hold member names, all looked up in that one
// grade. Every name read adds a member entry, -1 when missing or ambiguous, so members stay
// aligned with the texts that follow the grade.
void checkGroupSheet(const SheetData& sheet, Database& db, PresetSheetCheck& check, Prompts& prompts, int n) {
    if (sheet.text(1, 1) != kGradeTitle) {
        const QString text = QStringLiteral("第1列固定为年级，是必填的。");
        check.messages << text;
        prompts.message(text);
        return;
    }
    const TaskNames names = TaskNames::load(db);
    const StudentIndex students(db);
    for (int g = 1; g <= n; ++g) {
        const int r = g + 1;
        PresetSheetCheck::Row row;
        const QString grade = normalizeText(sheet.text(r, 1));
        row.texts << grade;
        const int gradeId = names.gradeId(grade);
        // As in the row sheet, one unknown grade discards all groups read so far.
        if (!gradeId) {
            const QString text = gradeMissingMessage(r, grade);
            check.messages << text;
            prompts.message(text);
            check.rows.clear();
            return;
        }
        int matched = 0;
        // Reads at most kMaxMembers names and stops at the first empty cell, so a gap ends the
        // group.
        for (int c = 2; c <= kMaxMembers + 1 && !sheet.isEmpty(r, c); ++c) {
            // widest is the rightmost column read over all rows and sizes the preview headings.
            // Example: groups of 3 and 5 names give widest 6 and headings up to the fifth name.
            check.widest = std::max(check.widest, c);
            const QString name = normalizeText(sheet.text(r, c));
            row.texts << name;
            const std::vector<int>& found = students.find(gradeId, name);
            if (found.empty()) {
                row.members.push_back(-1);
                check.messages << QStringLiteral(
                                      "第%1组%2 的%3不存在于青禾分班数据中，请确保导入内容一字不差。")
                                      .arg(g)
                                      .arg(grade, name);
            } else if (found.size() == 1) {
                row.members.push_back(found[0]);
                ++matched;
            } else {
                row.members.push_back(-1);
                check.messages << sameNameMessage(name, grade);
            }
        }
        // A group needs two resolved members. Otherwise gradeId stays 0, which storePresets takes
        // as a dropped group, while the row stays in the preview.
        if (matched >= 2) {
            row.gradeId = gradeId;
        } else {
            check.messages << QStringLiteral("第%1组人数不满2人，建议填写正确后再导入。").arg(g);
        }
        check.rows.push_back(row);
    }
    check.preview.titles << QStringLiteral("序号") << kGradeTitle;
    for (int c = 2; c <= check.widest; ++c) check.preview.titles << kNameTitle + QString::number(c - 1);
    for (size_t g = 0; g < check.rows.size(); ++g)
        check.preview.rows.push_back(QStringList{QStringLiteral("第%1组").arg(g + 1)} + check.rows[g].texts);
    // Set even when every group was dropped; storing such a check creates no group.
    check.importable = true;
}

}  // namespace

QString presetImportCaption(PresetKind kind) {
    switch (kind) {
        case PresetKind::Assign:
            return QStringLiteral("从Excel表导入“预分班”信息");
        case PresetKind::Exclude:
            return QStringLiteral("从Excel表导入“不分到哪一班”的信息");
        case PresetKind::Together:
            return QStringLiteral("从Excel表导入“分为同一班”的信息");
        case PresetKind::Apart:
            return QStringLiteral("从Excel表导入“不分为同一班”的信息");
        case PresetKind::Move:
            return QStringLiteral("从Excel表导入“手工调班”的信息");
        case PresetKind::HoldBack:
            return QStringLiteral("从Excel表导入“暂不分班”的信息");
    }
    return {};
}

QString presetOpenTitle(PresetKind kind) {
    switch (kind) {
        case PresetKind::Assign:
            return QStringLiteral("导入excel预分班数据");
        case PresetKind::Exclude:
            return QStringLiteral("导入excel不分到哪一班的数据");
        case PresetKind::Together:
            return QStringLiteral("导入excel分为同一班数据");
        case PresetKind::Apart:
            return QStringLiteral("导入excel不要分为同一班的数据");
        case PresetKind::Move:
            return QStringLiteral("导入excel手工调班的数据");
        case PresetKind::HoldBack:
            return QStringLiteral("导入excel“暂不分班”的学生");
    }
    return {};
}

// Empty sheets and wrong headings return a check with importable false; the row or group checker
// runs only once countRows finds at least one row.
PresetSheetCheck checkPresetSheet(const SheetData& sheet, Database& db, PresetKind kind, Prompts& prompts) {
    PresetSheetCheck check;
    check.kind = kind;
    const int n = countRows(sheet);
    if (n == 0) {
        check.messages << QStringLiteral("没有数据");
        return check;
    }
    if (isGroupKind(kind))
        checkGroupSheet(sheet, db, check, prompts, n);
    else
        checkRowSheet(sheet, db, check, prompts, n);
    return check;
}

// Returns false without writing for a check that is not importable or is of the move kind. Row
// kinds write one teshu preset per matched student. Group kinds create one group per row with a
// nonzero gradeId, from its positive member ids only, so refused names are left out of the group.
bool storePresets(Database& db, const PresetSheetCheck& check) {
    if (!check.importable || check.kind == PresetKind::Move) return false;
    Transaction tx(db);
    for (const PresetSheetCheck::Row& row : check.rows) {
        switch (check.kind) {
            case PresetKind::Assign:
                if (row.stuId > 0) presets::setPreAssignment(db, row.stuId, row.classId);
                break;
            case PresetKind::Exclude:
                if (row.stuId > 0) presets::setExclusion(db, row.stuId, row.classId);
                break;
            case PresetKind::HoldBack:
                if (row.stuId > 0) presets::setHoldBack(db, row.stuId);
                break;
            default: {
                if (row.gradeId <= 0) break;
                QList<int> members;
                for (int m : row.members)
                    if (m > 0) members << m;
                presets::createGroup(db,
                                     check.kind == PresetKind::Together ? presets::GroupKind::Together
                                                                        : presets::GroupKind::Apart,
                                     members);
            }
        }
    }
    // Committed only after every row, so all rows of the sheet land together.
    tx.commit();
    return true;
}

// Moves every matched student to its row's class in one of three ways and records the batch as one
// journal step; rows without a student are skipped. Returns false, writing nothing, when
// cancelled, for a non-move check, or when the check is not importable.
bool applyClassMoves(Database& db, const PresetSheetCheck& check, MoveMode mode, Prompts& prompts,
                     const PartnerSearch& partner) {
    if (mode == MoveMode::Cancelled || check.kind != PresetKind::Move || !check.importable) return false;
    Transaction tx(db);
    // The whole batch is one step of the move journal: one undo takes it back.
    moves::JournalStep step(db);
    // Move only: each student is put into its class directly, nobody is sent back, and the student
    // is flagged as moved by hand.
    if (mode == MoveMode::MoveOnly) {
        for (const PresetSheetCheck::Row& row : check.rows) {
            if (row.stuId <= 0) continue;
            step.touch(row.stuId);
            db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {row.classId, row.stuId});
            setTeshuField(db, row.stuId, QStringLiteral("changed"), 1);
        }
        step.commit();
        tx.commit();
        prompts.message(QStringLiteral("导入完成（只调不换）"));
        return true;
    }
    // Students with any preset or an earlier hand move never serve as partners, nor does a student
    // moved by an earlier row.
    WorkingSet ws;
    ws.loadAll(db);
    // Without a partner search, the division engine's batch move does each exchange against the
    // loaded working set and balance state.
    if (!partner) {
        BalanceState state(ws, db);
        moves::BatchMove batch(db, ws, state, true, &step);
        for (const PresetSheetCheck::Row& row : check.rows)
            if (row.stuId > 0) batch.moveStudent(row.stuId, row.classId);
        step.commit();
        tx.commit();
        prompts.message(QStringLiteral("导入完成（一换一）"));
        return true;
    }
    // Indexed by stuId. It starts with every student carrying any special flag in the working set
    // and grows as rows are moved, so a student placed by one row is not swapped away by a later
    // one.
    std::vector<char> notPartner(ws.stuMax + 1, 0);
    for (int s = 1; s <= ws.stuMax; ++s) notPartner[s] = ws.stuTeshu[s] != 0;
    const TaskNames names = TaskNames::load(db);
    // Linear scan of the task's classes; a class id not found gives 0.
    auto gradeOfClass = [&](int banId) {
        for (const TaskNames::Class& c : names.classes)
            if (c.id == banId) return c.gradeId;
        return 0;
    };
    for (const PresetSheetCheck::Row& row : check.rows) {
        const int s = row.stuId, t = row.classId;
        if (s <= 0) continue;
        // Read from the database on each row, so a student moved or swapped by an earlier row
        // starts from its new class.
        int from = db.scalarInt(QStringLiteral("select banId from stu where stuId=?"), {s});
        // A move across grades gets no partner: from becomes 0 and the student goes over alone.
        // Example: class 3 of grade 1 to class 8 of grade 2 moves only the student.
        if (from > 0 && gradeOfClass(from) != gradeOfClass(t)) from = 0;
        step.touch(s);
        // A student already in the target class is not updated, but is still flagged and taken out
        // of the partner pool.
        if (from != t) {
            const int p = from > 0 ? partner(s, from, t, notPartner) : 0;
            step.touch(p);
            db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {t, s});
            // The partner takes the student's old class. Example: student 7 going from class 3 to
            // class 5 with partner 12 leaves 7 in class 5 and 12 in class 3.
            if (p > 0) db.exec(QStringLiteral("update stu set banId=? where stuId=?"), {from, p});
        }
        setTeshuField(db, s, QStringLiteral("changed"), 1);
        // Bounds check: a stuId above the working set's stuMax has no cell.
        if (s < int(notPartner.size())) notPartner[s] = 1;
    }
    step.commit();
    tx.commit();
    prompts.message(QStringLiteral("导入完成（一换一）"));
    return true;
}

// Pre-assignment needs a stu table and counts only presets whose student has state 0 or none. The
// other kinds count positive fields of teshu or tong. The move kind and any other kind count as
// empty.
bool presetListEmpty(Database& db, PresetKind kind) {
    if (kind == PresetKind::Assign) {
        if (!db.hasTable(QStringLiteral("stu"))) return true;
        return db.scalarInt(
                   QStringLiteral("select count(*) from teshu,stu where teshu.stuId=stu.stuId and yufen>0 "
                                  "and ((state=0) or (state is null))")) == 0;
    }
    switch (kind) {
        case PresetKind::Exclude:
            return db.scalarInt(QStringLiteral("select count(*) from teshu where bufen>0")) == 0;
        case PresetKind::HoldBack:
            return db.scalarInt(QStringLiteral("select count(*) from teshu where nopai>0")) == 0;
        case PresetKind::Together:
            return db.scalarInt(QStringLiteral("select count(*) from tong where tong>0")) == 0;
        case PresetKind::Apart:
            return db.scalarInt(QStringLiteral("select count(*) from tong where butong>0")) == 0;
        default:
            return true;
    }
}

// Writes row 1 headings and one row per preset. Pre-assignment and exclusion sheets have grade,
// name and preset class, then the current class and a fit mark. Hold-back sheets have grade and
// name. Group kinds have one row per group. Without a stu table only the headings are written.
WorkbookBuilder buildPresetExport(Database& db, PresetKind kind) {
    WorkbookBuilder book;
    const bool hasStu = db.hasTable(QStringLiteral("stu"));
    if (kind == PresetKind::Assign || kind == PresetKind::Exclude) {
        const bool assign = kind == PresetKind::Assign;
        const QString f = assign ? QStringLiteral("yufen") : QStringLiteral("bufen");
        book.setText(1, 1, kGradeTitle);
        book.setText(1, 2, kNameTitle);
        book.setText(1, 3, assign ? QStringLiteral("预分班") : QStringLiteral("不分到"));
        int row = 1;
        if (hasStu) {
            // Presets come in teshu insertion order; the left joins keep a preset whose student or
            // class row is missing.
            const QString sql =
                QStringLiteral(
                    "select stu.年级, stu.姓名, pb.banName, stu.banId, nb.banName, teshu.%1 from teshu "
                    "left join stu on teshu.stuId=stu.stuId left join ban pb on teshu.%1=pb.banid "
                    "left join ban nb on stu.banId=nb.banid where teshu.%1>0 order by teshu.rowid")
                    .arg(f);
            for (Query q = db.query(sql); q.next();) {
                ++row;
                const QString now = q.text(4);
                if (!q.text(0).isEmpty()) book.setText(row, 1, q.text(0));
                if (!q.text(1).isEmpty()) book.setText(row, 2, q.text(1));
                if (!q.text(2).isEmpty()) book.setText(row, 3, q.text(2));
                if (!now.isEmpty()) book.setText(row, 4, now);
                QString fits;
                // Fit mark: an unplaced student gets the unassigned text. Pre-assignment fails
                // when the current class differs from the preset one, and exclusion fails when it
                // equals the excluded one. A fitting row leaves column 5 empty.
                if (now.isEmpty())
                    fits = QStringLiteral("未分班");
                else if (assign ? q.intValue(3) != q.intValue(5) : q.intValue(3) == q.intValue(5))
                    fits = QStringLiteral("不符合");
                if (!fits.isEmpty()) book.setText(row, 5, fits);
            }
        }
        // Columns 4 and 5 get headings only when at least one preset row was written, so an empty
        // export keeps just the three columns the importer reads.
        if (row > 1) {
            book.setText(1, 4, QStringLiteral("被分配"));
            book.setText(1, 5, QStringLiteral("是否符合"));
        }
        return book;
    }
    if (kind == PresetKind::HoldBack) {
        book.setText(1, 1, kGradeTitle);
        book.setText(1, 2, kNameTitle);
        if (!hasStu) return book;
        int row = 1;
        for (Query q = db.query(QStringLiteral("select stu.年级, stu.姓名 from teshu left join stu on "
                                               "teshu.stuId=stu.stuId where nopai>0 order by teshu.rowid"));
             q.next();) {
            ++row;
            if (!q.text(0).isEmpty()) book.setText(row, 1, q.text(0));
            if (!q.text(1).isEmpty()) book.setText(row, 2, q.text(1));
        }
        return book;
    }
    // Group lists: one sheet row per group, its members' names from column 2.
    const QString f = kind == PresetKind::Together ? QStringLiteral("tong") : QStringLiteral("butong");
    book.setText(1, 1, kGradeTitle);
    // row is the sheet row of the current group, col its last member column, lastZ its group
    // number from tong.z, and widest the rightmost column headed so far.
    int row = 1, col = 1, lastZ = 0, widest = 1;
    bool any = false;
    if (hasStu) {
        const QString sql =
            QStringLiteral(
                "select stu.年级, stu.姓名, tong.z from tong left join stu on tong.%1=stu.stuId "
                "where tong.%1>0 order by tong.z, tong.id")
                .arg(f);
        for (Query q = db.query(sql); q.next();) {
            // A new z starts a new sheet row carrying the grade of its first member. Example: z=1
            // with three members and z=2 with two fill row 2 columns 2 to 4 and row 3 columns 2 to
            // 3, with headings up to the third name.
            if (!any || q.intValue(2) != lastZ) {
                any = true;
                lastZ = q.intValue(2);
                ++row;
                col = 1;
                if (!q.text(0).isEmpty()) book.setText(row, 1, q.text(0));
            }
            ++col;
            if (!q.text(1).isEmpty()) book.setText(row, col, q.text(1));
            // Member headings are added only as far as some group reaches.
            if (col > widest) {
                for (int c = widest + 1; c <= col; ++c)
                    book.setText(1, c, kNameTitle + QString::number(c - 1));
                widest = col;
            }
        }
    }
    // With no groups, all 20 member headings are written so the empty sheet still serves as a
    // template.
    if (!any)
        for (int c = 2; c <= kMaxMembers + 1; ++c) book.setText(1, c, kNameTitle + QString::number(c - 1));
    return book;
}

QString presetExportFileName(PresetKind kind) {
    switch (kind) {
        case PresetKind::Assign:
            return QStringLiteral("预分班预设.xls");
        case PresetKind::Exclude:
            return QStringLiteral("不分到某个班预设.xls");
        case PresetKind::HoldBack:
            return QStringLiteral("暂不分班名单.xls");
        case PresetKind::Together:
            return QStringLiteral("“分为同班”预设数据.xls");
        case PresetKind::Apart:
            return QStringLiteral("“不分为同班”预设数据.xls");
        default:
            return {};
    }
}

// Returns empty for the move kind and when the user declines exporting an empty list, cancels the
// save dialog or refuses to replace a file. It also returns empty when saving fails. Otherwise it
// returns the written path.
QString exportPresets(Database& db, PresetKind kind, Prompts& prompts) {
    QString list;
    switch (kind) {
        case PresetKind::Assign:
            list = QStringLiteral("预分班");
            break;
        case PresetKind::Exclude:
            list = QStringLiteral("不分到哪班");
            break;
        case PresetKind::HoldBack:
            list = QStringLiteral("暂不分班");
            break;
        case PresetKind::Together:
            list = QStringLiteral("分为同一班");
            break;
        case PresetKind::Apart:
            list = QStringLiteral("不要分为同班");
            break;
        default:
            return {};
    }
    if (presetListEmpty(db, kind) &&
        prompts.ask(QStringLiteral("导出"), QStringLiteral("未有学生设置“%1”，继续导出空表模吗？").arg(list),
                    Prompts::Buttons::OkCancel, Prompts::Answer::Ok) != Prompts::Answer::Ok)
        return {};
    QString path = prompts.saveFileName(QStringLiteral("导出"), QStringLiteral("Excel 表格 (*.xls)|*.XLS"),
                                        presetExportFileName(kind));
    if (path.isEmpty()) return {};
    // Adds the extension when the chosen name lacks it; the check is case-sensitive.
    if (!path.endsWith(QStringLiteral(".xls"))) path += QStringLiteral(".xls");
    if (!mayReplaceFile(path, prompts, QStringLiteral("导出"))) return {};
    const WorkbookBuilder book = buildPresetExport(db, kind);
    // The old file is removed only after the user has agreed to replace it, and before the new one
    // is saved.
    if (QFile::exists(path)) QFile::remove(path);
    if (!book.save(path, WorkbookBuilder::Format::Xls)) {
        prompts.message(QStringLiteral("无法保存EXCEL文件。"));
        return {};
    }
    prompts.message(QStringLiteral("导出完成"));
    return path;
}

}  // namespace qhfb
