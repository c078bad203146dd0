// Division factors: priority, counting, type changes, deleting and adding items; the table rebuild
// that type changes stand on.
#include <gtest/gtest.h>

#include <QMap>

#include "common/ScriptedPrompts.h"
#include "division/Factors.h"
#include "support/TaskFixture.h"
#include "taskstore/TableRebuild.h"

// Lets googletest print QString values as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

using namespace qhfb;
using qhfb::test::TaskFixture;

namespace {

// Records the title of every box besides its text.
class TitledPrompts : public ScriptedPrompts {
public:
    // Holds the titles in the order the boxes appeared.
    QStringList titles;
    // Records the title and then defers to the base, which keeps shown and the scripted answers.
    void message(const QString& title, const QString& text) override {
        titles << title;
        ScriptedPrompts::message(title, text);
    }
    // The using declaration below keeps the base's other message overloads visible; without it
    // these overrides would hide them.
    Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) override {
        titles << title;
        return ScriptedPrompts::ask(title, text, buttons, defaultAnswer);
    }
    using ScriptedPrompts::message;
};

// Fid 1 and 2 are the fixed items 姓名 and 年级, so only editable items are mapped from name to R.
QMap<QString, int> priorities(Database& db) {
    QMap<QString, int> m;
    for (Query q = db.query(QStringLiteral("select FName, R from F where Fid>2")); q.next();)
        m[q.text(0)] = q.intValue(1);
    return m;
}

// Returns "Fid:name" strings in Fid order, used to see how a deletion renumbers the items.
QStringList itemNamesByFid(Database& db) {
    QStringList names;
    for (Query q = db.query(QStringLiteral("select Fid, FName from F order by Fid")); q.next();)
        names << QStringLiteral("%1:%2").arg(q.intValue(0)).arg(q.text(1));
    return names;
}

// Reads the declared type, such as text(50) or integer, from SQLite's table info.
QString declaredType(Database& db, const QString& column) {
    return db.scalar(QStringLiteral("select type from pragma_table_info('stu') where name=?"), {column})
        .toString();
}

// quoteId lets column names with brackets or quotes, such as those in
// AddItemTakesNextIdAndPriority, go into the query.
QVariant valueOf(Database& db, int stuId, const QString& column) {
    return db.scalar(QStringLiteral("select %1 from stu where stuId=?").arg(quoteId(column)), {stuId});
}

// Items A..E with Fid 3..7; A, B, C count with the gaps of real files, D and E do not.
struct PriorityFixture : TaskFixture {
    // Triples are name, FMode and R, and an R of 9999 means the item does not count.
    PriorityFixture() { setItems({{"A", 2, 2}, {"B", 2, 5}, {"C", 3, 7}, {"D", 3, 9999}, {"E", 3, 9999}}); }
};

}  // namespace

TEST(Factors, RaiseAndLowerFollowNeighbours) {
    struct Case {
        const char* what;
        bool raise;
        int fid;
        bool changed;
        QMap<QString, int> after;
    };
    const QMap<QString, int> before{{"A", 2}, {"B", 5}, {"C", 7}, {"D", 9999}, {"E", 9999}};
    // Raising B (Fid 4, R 5) gives it A's 2, and A becomes 3 rather than B's old 5; lowering A
    // gives the same result. The first counted item cannot rise and the last counted item cannot
    // fall. Uncounted rows and unknown Fids change nothing.
    const QList<Case> cases{
        {"raise B takes A's number, A the next",
         true,
         4,
         true,
         {{"A", 3}, {"B", 2}, {"C", 7}, {"D", 9999}, {"E", 9999}}},
        {"raise first counted item", true, 3, false, before},
        {"raise an item that does not count", true, 6, false, before},
        {"lower A gives B its number",
         false,
         3,
         true,
         {{"A", 3}, {"B", 2}, {"C", 7}, {"D", 9999}, {"E", 9999}}},
        {"lower last counted item", false, 5, false, before},
        {"lower last row", false, 7, false, before},
        {"unknown item", true, 42, false, before},
    };
    // Each case gets a fresh fixture, so the cases do not build on one another.
    for (const Case& c : cases) {
        PriorityFixture f;
        const bool changed = c.raise ? factors::raiseItem(f.db(), c.fid) : factors::lowerItem(f.db(), c.fid);
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(priorities(f.db()), c.after) << c.what;
    }
}

TEST(Factors, CountingRenumbersCountedItems) {
    PriorityFixture f;
    EXPECT_FALSE(factors::countItem(f.db(), 3));  // counts already
    EXPECT_TRUE(factors::countItem(f.db(), 7));   // E becomes the last counted item
    // Counting E renumbers the counted items 1..4 in their old order with E last; A, B and C lose
    // their gaps of 2, 5 and 7.
    EXPECT_EQ(priorities(f.db()), (QMap<QString, int>{{"A", 1}, {"B", 2}, {"C", 3}, {"D", 9999}, {"E", 4}}));
    EXPECT_FALSE(factors::stopCountingItem(f.db(), 6));  // does not count already
    // Stopping A sets it to 9999 and closes the gap, so B, C and E become 1, 2 and 3.
    EXPECT_TRUE(factors::stopCountingItem(f.db(), 3));
    EXPECT_EQ(priorities(f.db()),
              (QMap<QString, int>{{"A", 9999}, {"B", 1}, {"C", 2}, {"D", 9999}, {"E", 3}}));
    // The fixed items are never counted or renumbered.
    EXPECT_FALSE(factors::countItem(f.db(), 1));
    // Fid 1 and 2 keep R 0.
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select count(*) from F where Fid<=2 and R=0")), 2);
}

TEST(Factors, TextToScoreAsksAndEmptiesNonNumbers) {
    TaskFixture f;
    // 备注 is Fid 4, between 性别 (3) and 语文 (5). Its texts include a letter, a decimal, an empty
    // string and a null.
    f.setItems({{"性别", 1, 1}, {"备注", 3, 9999}, {"语文", 2, 2}});
    f.addGrade(QStringLiteral("初一"));
    const int a = f.addStudent(QStringLiteral("甲"), QStringLiteral("初一"),
                               {QStringLiteral("男"), QStringLiteral("A"), 900});
    const int b = f.addStudent(QStringLiteral("乙"), QStringLiteral("初一"),
                               {QStringLiteral("女"), QStringLiteral("97.5"), 850});
    const int c =
        f.addStudent(QStringLiteral("丙"), QStringLiteral("初一"), {QStringLiteral("女"), QString(""), 800});
    const int d =
        f.addStudent(QStringLiteral("丁"), QStringLiteral("初一"), {QStringLiteral("男"), QVariant(), 700});
    const QStringList columns = f.db().columnNames(QStringLiteral("stu"));

    TitledPrompts no;  // the default answer is No
    // Declining leaves the values and FMode 3 alone; the question is asked once, under
    // kConvertTitle.
    EXPECT_EQ(factors::setFieldMode(f.db(), no, 4, factors::kModeScore), factors::ModeChange::Declined);
    EXPECT_EQ(no.shown, QStringList{factors::kConvertQuestion});
    EXPECT_EQ(no.titles, QStringList{factors::kConvertTitle});
    EXPECT_EQ(valueOf(f.db(), a, QStringLiteral("备注")).toString(), QStringLiteral("A"));
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select FMode from F where Fid=4")), 3);

    TitledPrompts yes;
    yes.answers = {Prompts::Answer::Yes};
    // On Yes the column becomes a score and "97.5" is stored as 975, so scores are kept in tenths.
    // "A", "" and null all become null, and FMode becomes 2.
    EXPECT_EQ(factors::setFieldMode(f.db(), yes, 4, factors::kModeScore), factors::ModeChange::Changed);
    EXPECT_TRUE(valueOf(f.db(), a, QStringLiteral("备注")).isNull());
    EXPECT_EQ(valueOf(f.db(), b, QStringLiteral("备注")), QVariant(975LL));
    EXPECT_TRUE(valueOf(f.db(), c, QStringLiteral("备注")).isNull());
    EXPECT_TRUE(valueOf(f.db(), d, QStringLiteral("备注")).isNull());
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select FMode from F where Fid=4")), 2);
    // The table keeps its columns, their order, the other columns' types and values.
    EXPECT_EQ(f.db().columnNames(QStringLiteral("stu")), columns);
    // 性别 keeps its declared text(2) through the rebuild.
    EXPECT_EQ(declaredType(f.db(), QStringLiteral("性别")), QStringLiteral("text(2)"));
    EXPECT_EQ(valueOf(f.db(), b, QStringLiteral("语文")), QVariant(850LL));
    EXPECT_EQ(valueOf(f.db(), c, QStringLiteral("性别")).toString(), QStringLiteral("女"));

    // Only numbers: no question.
    TaskFixture g;
    g.setItems({{"身高", 3, 9999}});
    g.addStudent(QStringLiteral("甲"), QStringLiteral("初一"), {QStringLiteral("160")});
    TitledPrompts silent;
    // "160" converts to 1600 with no question, since no value would be lost.
    EXPECT_EQ(factors::setFieldMode(g.db(), silent, 3, factors::kModeScore), factors::ModeChange::Changed);
    EXPECT_TRUE(silent.shown.isEmpty());
    EXPECT_EQ(valueOf(g.db(), 1, QStringLiteral("身高")), QVariant(1600LL));
}

TEST(Factors, ScoreToTextGivesTheScoreItself) {
    TaskFixture f;
    // 语文 is Fid 3 and holds tenths, so 975 reads as 97.5.
    f.setItems({{"语文", 2, 1}});
    const int a = f.addStudent(QStringLiteral("甲"), QStringLiteral("初一"), {975});
    const int b = f.addStudent(QStringLiteral("乙"), QStringLiteral("初一"), {970});
    const int c = f.addStudent(QStringLiteral("丙"), QStringLiteral("初一"), {QVariant()});
    const int d = f.addStudent(QStringLiteral("丁"), QStringLiteral("初一"), {5});
    ScriptedPrompts p;
    // Converting to text divides by ten and drops a trailing .0: 975 gives "97.5", 970 gives "97"
    // and 5 gives "0.5". Null stays null, and the column becomes text(50).
    EXPECT_EQ(factors::setFieldMode(f.db(), p, 3, factors::kModeText), factors::ModeChange::Changed);
    EXPECT_EQ(valueOf(f.db(), a, QStringLiteral("语文")), QVariant(QStringLiteral("97.5")));
    EXPECT_EQ(valueOf(f.db(), b, QStringLiteral("语文")), QVariant(QStringLiteral("97")));
    EXPECT_TRUE(valueOf(f.db(), c, QStringLiteral("语文")).isNull());
    EXPECT_EQ(valueOf(f.db(), d, QStringLiteral("语文")), QVariant(QStringLiteral("0.5")));
    EXPECT_EQ(declaredType(f.db(), QStringLiteral("语文")), QStringLiteral("text(50)"));
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select FMode from F where Fid=3")), 3);
    // Same mode again, and back: the round trip restores the tenths.
    EXPECT_EQ(factors::setFieldMode(f.db(), p, 3, factors::kModeText), factors::ModeChange::Unchanged);
    // Converting back turns "97.5" into 975 and "0.5" into 5, so no value is lost, and none of
    // these calls asks.
    EXPECT_EQ(factors::setFieldMode(f.db(), p, 3, factors::kModeScore), factors::ModeChange::Changed);
    EXPECT_EQ(valueOf(f.db(), a, QStringLiteral("语文")), QVariant(975LL));
    EXPECT_EQ(valueOf(f.db(), d, QStringLiteral("语文")), QVariant(5LL));
    EXPECT_TRUE(p.shown.isEmpty());
}

TEST(Factors, GenderItemKeepsTypeAndCannotBeDeleted) {
    TaskFixture f;
    // 性别 has FMode 1 and is Fid 3.
    f.setItems({{"性别", 1, 1}, {"语文", 2, 2}});
    ScriptedPrompts p;
    // An Ok answer is queued, yet neither call shows a box, so both refuse before asking.
    p.answers = {Prompts::Answer::Ok};
    EXPECT_EQ(factors::setFieldMode(f.db(), p, 3, factors::kModeScore), factors::ModeChange::Unchanged);
    EXPECT_FALSE(factors::deleteItem(f.db(), p, 3));
    EXPECT_TRUE(p.shown.isEmpty());
    EXPECT_TRUE(f.db().columnNames(QStringLiteral("stu")).contains(QStringLiteral("性别")));
    // It can still stop counting.
    EXPECT_TRUE(factors::stopCountingItem(f.db(), 3));
}

TEST(Factors, DeleteWarnsAsksAndRenumbers) {
    TaskFixture f;
    // Items A..D get Fid 3..6, and student 1 holds 1, 2, x and y.
    f.setItems({{"A", 2, 1}, {"B", 2, 2}, {"C", 3, 3}, {"D", 3, 9999}});
    f.addStudent(QStringLiteral("甲"), QStringLiteral("初一"),
                 {1, 2, QStringLiteral("x"), QStringLiteral("y")});

    TitledPrompts cancel;  // default Cancel
    // Deleting B (Fid 4) with the default Cancel leaves its column in place.
    EXPECT_FALSE(factors::deleteItem(f.db(), cancel, 4));
    EXPECT_EQ(cancel.shown,
              (QStringList{factors::kDeleteWarning, QStringLiteral("确定要删除信息项（B）吗？")}));
    EXPECT_EQ(cancel.titles, (QStringList{factors::kDeleteTitle, factors::kDeleteTitle}));
    // A warning first, then the question with the information icon.
    EXPECT_EQ(cancel.icons, (std::vector<Prompts::Icon>{Prompts::Icon::Warning, Prompts::Icon::Information}));
    EXPECT_TRUE(f.db().columnNames(QStringLiteral("stu")).contains(QStringLiteral("B")));

    ScriptedPrompts ok;
    ok.answers = {Prompts::Answer::Ok};
    // With Ok, B's column goes and the later items move down one Fid: C from 5 to 4 and D from 6
    // to 5. C's value for student 1 survives.
    EXPECT_TRUE(factors::deleteItem(f.db(), ok, 4));
    EXPECT_EQ(itemNamesByFid(f.db()), (QStringList{"1:姓名", "2:年级", "3:A", "4:C", "5:D"}));
    EXPECT_FALSE(f.db().columnNames(QStringLiteral("stu")).contains(QStringLiteral("B")));
    EXPECT_EQ(valueOf(f.db(), 1, QStringLiteral("C")).toString(), QStringLiteral("x"));
}

TEST(Factors, AddItemChecksTheForm) {
    struct Case {
        const char* what;
        factors::NewItem item;
        QString title;
        QString text;
    };
    // 21 characters, one more than the 20 that AddItemStoresTheTrimmedName shows fitting.
    const QString longName(21, QLatin1Char('x'));
    const QList<Case> cases{
        {"everything missing",
         {QString(), 0, -1},
         factors::kFormTitle,
         factors::kNameEmpty + "\n" + factors::kNoType + "\n" + factors::kNoCounting},
        {"too long", {longName, 2, 1}, factors::kFormTitle, factors::kNameTooLong},
        {"existing column", {QStringLiteral("ABC"), 2, 1}, factors::kExistsTitle, factors::kExists},
        {"fixed column", {QStringLiteral("banId"), 3, 0}, factors::kExistsTitle, factors::kExists},
        {"clash without case", {QStringLiteral("abc"), 3, 0}, QString(), factors::kAddRefused},
        // Names are trimmed before every check.
        {"only spaces", {QStringLiteral("   "), 2, 1}, factors::kFormTitle, factors::kNameEmpty},
        {"ideographic spaces",
         {QStringLiteral("\u3000\u3000"), 2, 1},
         factors::kFormTitle,
         factors::kNameEmpty},
        {"spaces around an existing name",
         {QStringLiteral(" ABC "), 2, 1},
         factors::kExistsTitle,
         factors::kExists},
        {"too long without its spaces",
         {QStringLiteral(" ") + longName, 2, 1},
         factors::kFormTitle,
         factors::kNameTooLong},
    };
    // Every case must fail the same way: it returns 0, shows one box, adds no column and leaves F
    // with 3 rows (the two fixed items and ABC).
    for (const Case& c : cases) {
        TaskFixture f;
        f.setItems({{"ABC", 2, 1}});
        const QStringList before = f.db().columnNames(QStringLiteral("stu"));
        TitledPrompts p;
        EXPECT_EQ(factors::addItem(f.db(), p, c.item), 0) << c.what;
        EXPECT_EQ(p.shown, QStringList{c.text}) << c.what;
        EXPECT_EQ(p.titles, QStringList{c.title}) << c.what;
        EXPECT_EQ(f.db().columnNames(QStringLiteral("stu")), before) << c.what;
        EXPECT_EQ(f.db().scalarInt(QStringLiteral("select count(*) from F")), 3) << c.what;
    }
}

TEST(Factors, AddItemStoresTheTrimmedName) {
    TaskFixture f;
    f.setItems({{"ABC", 2, 1}});
    TitledPrompts p;
    // Twenty characters with spaces around them fit.
    const QString twenty(20, QChar(0x8BED));
    // Two leading spaces and one trailing space are trimmed, leaving 20 characters, and the new
    // item takes Fid 4.
    ASSERT_EQ(factors::addItem(f.db(), p, {QStringLiteral("  ") + twenty + QStringLiteral(" "), 2, 1}), 4);
    EXPECT_EQ(f.db().scalar(QStringLiteral("select FName from F where Fid=4")).toString(), twenty);
    EXPECT_TRUE(f.db().columnNames(QStringLiteral("stu")).contains(twenty));
}

TEST(Factors, AddItemTakesNextIdAndPriority) {
    TaskFixture f;
    // A is counted with R 4 and B is not; the next Fid is 5.
    f.setItems({{"A", 2, 4}, {"B", 3, 9999}});
    ScriptedPrompts p;
    const QString twenty(20, QChar(0x5b57));
    // A counted item gets the highest counted R plus one, so 数学 gets 5 and later a]b'c"d gets 6.
    // The uncounted twenty-character name gets 9999.
    EXPECT_EQ(factors::addItem(f.db(), p, {QStringLiteral("数学"), factors::kModeScore, 1}), 5);
    EXPECT_EQ(factors::addItem(f.db(), p, {twenty, factors::kModeText, 0}), 6);
    EXPECT_EQ(factors::addItem(f.db(), p, {QStringLiteral("a]b'c\"d"), factors::kModeText, 1}), 7);
    EXPECT_TRUE(p.shown.isEmpty());
    EXPECT_EQ(priorities(f.db()),
              (QMap<QString, int>{{"A", 4}, {"B", 9999}, {"数学", 5}, {twenty, 9999}, {"a]b'c\"d", 6}}));
    EXPECT_EQ(f.db().scalarInt(QStringLiteral("select FMode from F where Fid=5")), 2);
    // A score item is declared integer and a text item text(50).
    EXPECT_EQ(declaredType(f.db(), QStringLiteral("数学")).toLower(), QStringLiteral("integer"));
    EXPECT_EQ(declaredType(f.db(), twenty).toLower(), QStringLiteral("text(50)"));
    // The new column is empty and sits after the existing ones.
    EXPECT_EQ(f.db().columnNames(QStringLiteral("stu")).last(), QStringLiteral("a]b'c\"d"));

    // The first counted item of a task without counted items gets 1.
    TaskFixture g;
    // With only an uncounted item present, the first counted item starts at 1.
    g.setItems({{"B", 3, 9999}});
    EXPECT_EQ(factors::addItem(g.db(), p, {QStringLiteral("C"), factors::kModeText, 1}), 4);
    EXPECT_EQ(priorities(g.db())[QStringLiteral("C")], 1);
}

TEST(Factors, ListAndControlsFollowTheSelectedRow) {
    TaskFixture f;
    // The items are given out of R order so that the list's sorting shows.
    f.setItems({{"性别", 1, 2}, {"语文", 2, 1}, {"等次", 3, 5}, {"备注", 3, 9999}});
    // The list comes back sorted by R with uncounted items last, and an R of 9999 is shown as 不影响.
    const QList<factors::FactorRow> rows = factors::factorList(f.db());
    QStringList shown;
    for (const factors::FactorRow& r : rows) shown << r.name + "/" + r.kindText + "/" + r.priorityText;
    EXPECT_EQ(shown, (QStringList{"语文/分数/1", "性别/性别/2", "等次/其他文字/5", "备注/其他文字/不影响"}));

    // up, down, delete, score enabled/marked, text enabled/marked, count marked, no-count marked
    auto flags = [](const factors::FactorControls& c) {
        // Each boolean goes through arg as 1 or 0, grouped as moves, type buttons and counting.
        return QString("%1%2%3 %4%5%6%7 %8%9")
            .arg(c.upEnabled)
            .arg(c.downEnabled)
            .arg(c.deleteEnabled)
            .arg(c.scoreEnabled)
            .arg(c.scoreMarked)
            .arg(c.textEnabled)
            .arg(c.textMarked)
            .arg(c.countMarked)
            .arg(c.noCountMarked);
    };
    // The first row cannot move up, and a score row can switch to text.
    EXPECT_EQ(flags(factors::factorControls(rows, 0)), QStringLiteral("011 1110 10"));  // first row
    // The gender row can move but cannot be deleted, and both type buttons are off.
    EXPECT_EQ(flags(factors::factorControls(rows, 1)), QStringLiteral("110 0000 10"));  // 性别
    EXPECT_EQ(flags(factors::factorControls(rows, 2)), QStringLiteral("111 1011 10"));
    // An uncounted row can be neither raised nor lowered, but it can be deleted.
    EXPECT_EQ(flags(factors::factorControls(rows, 3)), QStringLiteral("001 1011 01"));  // 不影响
}

TEST(TableRebuild, KeepsTableAndConvertsOneColumn) {
    TaskFixture f;
    Database& db = f.db();
    // Builds a table with an autoincrement key, a NOT NULL column with a default and an index, to
    // check that each survives the rebuild.
    db.exec(
        QStringLiteral("create table t(id integer primary key autoincrement, a text(50), "
                       "b integer not null default 0, c text(5))"));
    db.exec(QStringLiteral("create index t_c on t(c)"));
    db.exec(
        QStringLiteral("insert into t(a,b,c) values ('12.5',1,'p'),(' 7 ',2,'q'),('',3,'r'),('甲',4,'s'),"
                       "('2.5',5,'t'),('3.5',6,'u')"));
    // Converts column a of t to integer by rebuilding the table.
    alterColumnType(db, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("integer"));
    // Halves go to the even neighbour; blank and non-numeric texts become NULL.
    QList<QVariant> a;
    for (Query q = db.query(QStringLiteral("select a from t order by id")); q.next();) a << q.value(0);
    // ' 7 ' with its spaces parses as 7, while '' and '甲' hold no number.
    EXPECT_EQ(a, (QList<QVariant>{12LL, 7LL, QVariant(), QVariant(), 2LL, 4LL}));
    EXPECT_EQ(db.columnNames(QStringLiteral("t")), (QStringList{"id", "a", "b", "c"}));
    // The index is recreated from its stored SQL text.
    EXPECT_EQ(db.scalar(QStringLiteral("select sql from sqlite_master where name='t_c'")).toString(),
              QStringLiteral("CREATE INDEX t_c on t(c)"));
    // Each column keeps its type, notnull, default and pk: id stays the integer key, b stays NOT
    // NULL with default 0 and c stays text(5). Only a changes.
    EXPECT_EQ(
        db.scalar(QStringLiteral("select group_concat(type || '/' || \"notnull\" || '/' || "
                                 "ifnull(dflt_value,'-') || '/' || pk, ' ') from pragma_table_info('t')"))
            .toString()
            .toLower(),
        QStringLiteral("integer/0/-/1 integer/0/-/0 integer/1/0/0 text(5)/0/-/0"));
    // The key still numbers new rows.
    db.exec(QStringLiteral("insert into t(c) values ('v')"));
    // Six rows came first, so the key continues at 7.
    EXPECT_EQ(db.scalarInt(QStringLiteral("select id from t where c='v'")), 7);
}

TEST(TableRebuild, FailureLeavesTheTableAsItWas) {
    TaskFixture f;
    Database& db = f.db();
    // x is NOT NULL, so a conversion that yields null there must abort.
    db.exec(QStringLiteral("create table u(x text not null, y integer)"));
    db.exec(QStringLiteral("insert into u values ('abc', 1)"));
    // 'abc' is no number, so the NOT NULL column cannot take it.
    EXPECT_THROW(alterColumnType(db, QStringLiteral("u"), QStringLiteral("x"), QStringLiteral("integer")),
                 DbError);
    // An unknown column also raises DbError.
    EXPECT_THROW(alterColumnType(db, QStringLiteral("u"), QStringLiteral("zz"), QStringLiteral("float")),
                 DbError);
    // A table in a foreign key is refused: rebuilding ji would cascade into ban.
    EXPECT_THROW(
        alterColumnType(db, QStringLiteral("ji"), QStringLiteral("jiName"), QStringLiteral("text(20)")),
        DbError);
    // After all three failures x still holds 'abc' as text.
    EXPECT_EQ(db.scalar(QStringLiteral("select x from u")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(db.scalar(QStringLiteral("select type from pragma_table_info('u') where name='x'"))
                  .toString()
                  .toLower(),
              QStringLiteral("text"));
    // No table whose name contains "rebuild" is left behind.
    EXPECT_EQ(db.tableNames().filter(QStringLiteral("rebuild")), QStringList());
}
