// Preset storage: pre-assignment and exclusion clearing each other, hold-back, groups, the
// editor's lists and class size caps.
#include <gtest/gtest.h>

#include "division/WorkingSet.h"
#include "presets/ClassCaps.h"
#include "presets/PresetStore.h"
#include "support/TaskFixture.h"

// GoogleTest calls PrintTo when it prints the values of a failed expectation; without it, a
// QString would show as a dump of raw bytes instead of readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

using namespace qhfb;
using qhfb::test::TaskFixture;

namespace {

// One row of the teshu table. As the cases below show, yufen holds the pre-assigned class, bufen
// the excluded class and nopai the hold-back flag, with 0 meaning none. The defaulted == lets
// EXPECT_EQ compare whole lists of rows.
struct TeshuRow {
    int stuId, yufen, bufen, nopai;
    bool operator==(const TeshuRow&) const = default;
};

// Reads the rows in rowid order, so the list follows insertion order. The duplicate-row test
// depends on this to tell the first row from the second.
QList<TeshuRow> teshuRows(Database& db) {
    QList<TeshuRow> rows;
    for (Query q = db.query(QStringLiteral("select stuId, yufen, bufen, nopai from teshu order by rowid"));
         q.next();)
        rows << TeshuRow{q.intValue(0), q.intValue(1), q.intValue(2), q.intValue(3)};
    return rows;
}

// One grade 初一 with classes 1..3 and four students.
struct SchoolFixture : TaskFixture {
    // The id that addGrade returned. Classes are added to this grade, and the students name the
    // grade by its text.
    int grade = 0;
    // The tests rely on the order of creation. The students 张三, 李四, 王五 and 赵六 get ids 1 to 4, and
    // class ids 1 to 3 are 1班 to 3班; for example, pre-assigning student 1 to class 2 is listed as
    // "张三 预分班至 2班".
    SchoolFixture() {
        setItems({{"性别", 1, 1}});
        grade = addGrade(QStringLiteral("初一"));
        for (int i = 1; i <= 3; ++i) addClass(grade, QStringLiteral("%1班").arg(i));
        for (const char* n : {"张三", "李四", "王五", "赵六"})
            addStudent(QString::fromUtf8(n), QStringLiteral("初一"));
    }
};

}  // namespace

// A student keeps one teshu row whatever the order of calls. Pre-assigning to the class the
// student is excluded from clears bufen, and excluding from the pre-assigned class clears yufen.
// When the two name different classes, both stay, as in {1, 3, 2, 0}.
TEST(Presets, PreAssignmentAndExclusionClearEachOther) {
    struct Case {
        const char* what;
        void (*steps)(Database&);
        QList<TeshuRow> rows;
    };
    const QList<Case> cases{
        {"first preset appends the row",
         [](Database& db) { presets::setPreAssignment(db, 1, 2); },
         {{1, 2, 0, 0}}},
        {"pre-assign to the excluded class clears the exclusion",
         [](Database& db) {
             presets::setExclusion(db, 1, 2);
             presets::setPreAssignment(db, 1, 2);
         },
         {{1, 2, 0, 0}}},
        {"pre-assign to another class keeps both",
         [](Database& db) {
             presets::setExclusion(db, 1, 2);
             presets::setPreAssignment(db, 1, 3);
         },
         {{1, 3, 2, 0}}},
        {"exclude from the pre-assigned class clears the pre-assignment",
         [](Database& db) {
             presets::setPreAssignment(db, 1, 1);
             presets::setExclusion(db, 1, 1);
         },
         {{1, 0, 1, 0}}},
        {"a new pre-assignment replaces the old",
         [](Database& db) {
             presets::setPreAssignment(db, 1, 1);
             presets::setPreAssignment(db, 1, 3);
         },
         {{1, 3, 0, 0}}},
        {"hold-back and pre-assignment together",
         [](Database& db) {
             presets::setHoldBack(db, 2);
             presets::setPreAssignment(db, 2, 1);
         },
         {{2, 1, 0, 1}}},
        {"clearing leaves the row",
         [](Database& db) {
             presets::setPreAssignment(db, 1, 1);
             presets::setPreAssignment(db, 2, 2);
             presets::setHoldBack(db, 3);
             presets::clearPreAssignment(db, 1);
             presets::clearPreAssignment(db, 2);
             presets::clearHoldBack(db, 3);
             presets::clearExclusion(db, 4);
         },
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}},
    };
    // Each case builds a new SchoolFixture, so rows left by one case cannot change what the next
    // case reads.
    for (const Case& c : cases) {
        SchoolFixture f;
        c.steps(f.db());
        EXPECT_EQ(teshuRows(f.db()), c.rows) << c.what;
    }
}

// With two rows for student 1, setExclusion writes bufen=3 only into the first row by rowid. The
// second row stays all zero, and the first row's changed flag keeps its 1.
TEST(Presets, EditsTheFirstRowOfAStudent) {
    SchoolFixture f;
    // A hand-moved student already has a row; a duplicate row left by an older file is not touched.
    f.db().exec(QStringLiteral("insert into teshu(stuId,changed) values(1,1),(1,0)"));
    presets::setExclusion(f.db(), 1, 3);
    EXPECT_EQ(teshuRows(f.db()), (QList<TeshuRow>{{1, 0, 3, 0}, {1, 0, 0, 0}}));
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select changed from teshu order by rowid limit 1")), 1);
}

// createGroup returns a group number one above the highest one stored. Repeated members are stored
// once, so {3, 4, 3} gives two rows. Fewer than two distinct members returns 0 and stores nothing.
TEST(Presets, GroupsTakeNextNumberAndAreNeverRenumbered) {
    SchoolFixture f;
    Database& db = f.db();
    EXPECT_EQ(presets::createGroup(db, presets::GroupKind::Together, {1, 2}), 1);
    EXPECT_EQ(presets::createGroup(db, presets::GroupKind::Apart, {3, 4, 3}), 2);
    EXPECT_EQ(presets::createGroup(db, presets::GroupKind::Apart, {1, 1}), 0);  // one distinct member
    EXPECT_EQ(presets::createGroup(db, presets::GroupKind::Apart, {}), 0);
    // After group 1 is deleted the highest number is still 2, so the next group is 3 and not 1.
    // Once group 3 is deleted, 2 is the highest again and 3 is handed out a second time.
    presets::deleteGroup(db, 1);
    EXPECT_EQ(presets::createGroup(db, presets::GroupKind::Together, {2, 4}), 3);
    presets::deleteGroup(db, 3);
    EXPECT_EQ(presets::createGroup(db, presets::GroupKind::Together, {4, 1}), 3);  // the highest comes back

    // The tong table has one row per member. A together group puts the member in tong and an apart
    // group in butong, with the other column 0. Rows by id keep the member order given, so group 3
    // lists 4 before 1.
    QStringList rows;
    for (Query q = db.query(QStringLiteral("select z, tong, butong from tong order by id")); q.next();)
        rows << QStringLiteral("%1:%2/%3").arg(q.intValue(0)).arg(q.intValue(1)).arg(q.intValue(2));
    EXPECT_EQ(rows, (QStringList{"2:0/3", "2:0/4", "3:4/0", "3:1/0"}));
}

// add returns an empty string on success. For a student of another grade it returns kSameGrade and
// leaves the members unchanged. A repeated student is kept once, and canCreate turns true only
// once two distinct members are held.
TEST(Presets, GroupDraftKeepsOneGrade) {
    presets::GroupDraft draft;
    EXPECT_EQ(draft.add(5, QStringLiteral("初一")), QString());
    EXPECT_FALSE(draft.canCreate());
    EXPECT_EQ(draft.add(5, QStringLiteral("初一")), QString());  // picked twice, a member once
    EXPECT_EQ(draft.add(9, QStringLiteral("初二")), presets::kSameGrade);
    EXPECT_EQ(draft.add(7, QStringLiteral("初一")), QString());
    EXPECT_EQ(draft.members(), (QList<int>{5, 7}));
    EXPECT_TRUE(draft.canCreate());
}

// The lists are built from a WorkingSet, so loadAll must run after every edit they should show.
// Each entry carries its text together with the ids (z, stuId) that the editor acts on.
TEST(Presets, ListsShowTheEditorTexts) {
    SchoolFixture f;
    Database& db = f.db();
    presets::setPreAssignment(db, 1, 2);
    presets::setExclusion(db, 2, 3);
    presets::setHoldBack(db, 1);
    presets::createGroup(db, presets::GroupKind::Together, {3, 4});
    presets::createGroup(db, presets::GroupKind::Apart, {1, 2, 3});
    db.exec(QStringLiteral("update stu set state=1 where stuId=2"));  // deleted: its exclusion still listed
    WorkingSet ws;
    ws.loadAll(db);
    const presets::PresetLists lists = presets::presetLists(ws);
    auto texts = [](const QList<presets::PresetEntry>& entries) {
        QStringList t;
        for (const auto& e : entries) t << e.text;
        return t;
    };
    EXPECT_EQ(texts(lists.preAssign), QStringList{"张三  预分班至  2班"});
    EXPECT_EQ(texts(lists.exclude), QStringList{"李四  不要分班至  3班"});
    EXPECT_EQ(texts(lists.holdBack), QStringList{"张三  暂不分班"});
    EXPECT_EQ(texts(lists.together), QStringList{"王五 赵六 分为同一班"});
    EXPECT_EQ(texts(lists.apart), QStringList{"张三 李四 王五 不要分为同一班"});
    EXPECT_EQ(lists.apart[0].z, 2);
    EXPECT_EQ(lists.preAssign[0].stuId, 1);
}

// capFromText trims the text and keeps only whole integers, negatives included. Empty text, words
// and decimals all become 0.
TEST(Caps, NonIntegersAreStoredAsZero) {
    struct Case {
        QString text;
        int stored;
    };
    const QList<Case> cases{{"45", 45},  {"0", 0},   {"-3", -3}, {"", 0},
                            {"自动", 0}, {"abc", 0}, {"4.5", 0}, {" 12 ", 12}};
    for (const Case& c : cases) EXPECT_EQ(caps::capFromText(c.text), c.stored) << c.text.toStdString();

    TaskFixture f;
    const int g1 = f.addGrade(QStringLiteral("初一"));
    const int g2 = f.addGrade(QStringLiteral("初二"));
    const int a = f.addClass(g1, QStringLiteral("1班"));
    const int b = f.addClass(g2, QStringLiteral("1班"), 40);
    const int orphan = f.addClass(g1, QStringLiteral("2班"));
    // With foreign keys off, the class can point to grade 9, which has no row. Keys are turned
    // back on so that later statements are checked again.
    f.db().exec(QStringLiteral("pragma foreign_keys=off"));
    f.db().exec(QStringLiteral("update ban set jiid=9 where banid=?"), {orphan});  // its grade is gone
    f.db().exec(QStringLiteral("pragma foreign_keys=on"));
    f.db().exec(QStringLiteral("update ban set stuNum=NULL where banid=?"), {b});

    // setCap returns the value it stored.
    EXPECT_EQ(caps::setCap(f.db(), a, QStringLiteral("45")), 45);
    QStringList shown;
    // capRows lists only classes whose grade exists, so the orphan class is missing. A NULL stuNum
    // is shown as empty text, while a stored 45 is shown as 45.
    for (const caps::CapRow& r : caps::capRows(f.db())) shown << r.grade + r.className + ":" + r.shown;
    EXPECT_EQ(shown, (QStringList{"初一1班:45", "初二1班:"}));
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select count(*) from ban where stuNum=45")), 1);

    caps::setCap(f.db(), b, QStringLiteral("-2"));
    // clearCaps resets every class row to 0, the unlisted orphan and b's -2 included. That makes
    // the count 3, and every listed class now shows 自动.
    caps::clearCaps(f.db());
    shown.clear();
    for (const caps::CapRow& r : caps::capRows(f.db())) shown << r.shown;
    EXPECT_EQ(shown, (QStringList{"自动", "自动"}));
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select count(*) from ban where stuNum=0")), 3);
}

// Scores are stored in tenths here: 975 is shown as 97.5 and 900 as 90. Empty and null fields are
// left out, and id 0 or an unknown id gives an empty text.
TEST(Presets, PickerStatusBarShowsFilledFieldsScoresInTheirUnitAndEndsLongTextsWithDots) {
    TaskFixture f;
    f.setItems({{"性别", 1, 1}, {"语文", 2, 2}, {"特长", 3, 9999}, {"备注", 3, 9999}});
    const int g = f.addGrade(QStringLiteral("初一"));
    const int b = f.addClass(g, QStringLiteral("1班"));
    const int plain = f.addStudent(QStringLiteral("张三"), QStringLiteral("初一"),
                                   {QStringLiteral("男"), 975, QString(), QVariant()}, b);
    EXPECT_EQ(presets::studentBarText(f.db(), plain),
              QStringLiteral(" 姓名:张三 年级:初一 性别:男 语文:97.5"));
    EXPECT_EQ(presets::studentBarText(f.db(), 0), QString());
    EXPECT_EQ(presets::studentBarText(f.db(), 99), QString());

    // 特长 brings the text past 240 characters: "..." follows it and 备注 is left out.
    const QString longText(230, QLatin1Char('x'));
    // The fields up to " 特长:" come to 27 characters, and the 230 x's bring the text to 257, which
    // is past 240. So "..." closes the text and 备注 is dropped.
    const int wordy = f.addStudent(QStringLiteral("李四"), QStringLiteral("初一"),
                                   {QStringLiteral("女"), 900, longText, QStringLiteral("不显示")}, b);
    const QString bar = presets::studentBarText(f.db(), wordy);
    EXPECT_EQ(bar, QStringLiteral(" 姓名:李四 年级:初一 性别:女 语文:90 特长:") + longText +
                       QStringLiteral("..."));

    // Characters count, not UTF-16 units: 110 emoji are 110 characters, far below 240.
    QString emoji;
    for (int i = 0; i < 110; ++i) emoji += QStringLiteral("😀");
    // 27 + 110 emoji + 6 for " 备注:显示" makes 143 characters, so nothing is cut. Counted in UTF-16
    // units, the emoji alone would be 220, and the text would pass 240 before 备注.
    const int smiley = f.addStudent(QStringLiteral("王五"), QStringLiteral("初一"),
                                    {QStringLiteral("男"), 900, emoji, QStringLiteral("显示")}, b);
    EXPECT_EQ(
        presets::studentBarText(f.db(), smiley),
        QStringLiteral(" 姓名:王五 年级:初一 性别:男 语文:90 特长:") + emoji + QStringLiteral(" 备注:显示"));
}

// Only the classes of the student's own grade are offered, in the order they were added and not
// sorted by name, so 2班 comes before 1班. A student whose grade 高一 has no row, and an unknown id,
// both get none.
TEST(Presets, ClassesOfferedAreThoseOfTheStudentsOwnGrade) {
    TaskFixture f;
    f.setItems({{"性别", 1, 1}});
    const int g1 = f.addGrade(QStringLiteral("初一"));
    const int g2 = f.addGrade(QStringLiteral("初二"));
    const int b2 = f.addClass(g1, QStringLiteral("2班"));
    f.addClass(g2, QStringLiteral("1班"));
    const int b1 = f.addClass(g1, QStringLiteral("1班"));
    const int pupil = f.addStudent(QStringLiteral("张三"), QStringLiteral("初一"));
    const int stray = f.addStudent(QStringLiteral("李四"), QStringLiteral("高一"));
    EXPECT_EQ(presets::classChoices(f.db(), pupil),
              (QList<presets::ClassChoice>{{b2, QStringLiteral("2班")}, {b1, QStringLiteral("1班")}}));
    EXPECT_TRUE(presets::classChoices(f.db(), stray).isEmpty());
    EXPECT_TRUE(presets::classChoices(f.db(), 99).isEmpty());
}
