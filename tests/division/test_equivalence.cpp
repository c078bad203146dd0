// The product engine against the plain transcription on generated grades: same class and same deal
// order for every student, and the same number of draws, on the same random source.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "division/BalanceState.h"
#include "division/DivisionRun.h"
#include "division/RandomSource.h"
#include "division/WorkingSet.h"
#include "support/TaskFixture.h"
#include "support/reference/ReferenceEngine.h"

using namespace qhfb;

namespace {

// Counts the draws a run makes while passing them on.
class CountingDraws : public RandomSource {
public:
    // Holds the inner source by reference, so the inner source must outlive the wrapper; runBoth
    // keeps both on its stack.
    explicit CountingDraws(RandomSource& inner) : inner_(inner) {}
    // Counts before passing the draw on. A run that draws a different number of times then shows
    // in Outcome::draws even when the classes agree.
    int draw(int n) override {
        ++count;
        return inner_.draw(n);
    }
    QString describe() const override { return inner_.describe(); }
    int count = 0;

private:
    RandomSource& inner_;
};

// Each flag switches on one feature of the grade built by generate. Positional aggregate
// initialisation such as {61, 4, true} sets caps and leaves the other flags false.
struct Shape {
    int students;
    int classes;
    bool caps = false;
    bool presets = false;
    bool sameNames = false;
    bool emptyScores = false;
    bool sparseIds = false;
    bool textsOnly = false;
    bool sparseScores = false;  // 数学 mostly empty, so that some classes have none at all
};

// Fills a task with a grade of random students (and a small second grade) shaped by `shape`.
void generate(test::TaskFixture& fx, const Shape& shape, std::mt19937& rng) {
    // An index in [0, n) from the shared generator. Every call advances rng, so the order of the
    // picks fixes the whole grade for a given seed.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int g1 = fx.addGrade(QStringLiteral("初一"));
    const int g2 = fx.addGrade(QStringLiteral("初二"));
    std::vector<int> cls;
    // With sparseIds each grade-1 class is preceded by a grade-2 class, so grade-1 class ids are
    // not consecutive.
    for (int k = 0; k < shape.classes; ++k) {
        if (shape.sparseIds)
            fx.addClass(g2, QStringLiteral("临%1").arg(k));  // ids of the other grade in between
        cls.push_back(fx.addClass(g1, QStringLiteral("%1班").arg(k + 1)));
    }
    if (!shape.sparseIds) fx.addClass(g2, QStringLiteral("1班")), fx.addClass(g2, QStringLiteral("2班"));
    // Deletes the grade-2 filler classes whose id is a multiple of 3, which leaves gaps in the id
    // sequence too.
    if (shape.sparseIds)
        fx.db().exec(QStringLiteral("delete from ban where banName like '临%' and banid % 3 = 0"));
    // Caps every other class (k = 0, 2, 4, ...) at the even share plus 0..2; for 61 students over
    // 4 classes that is 15 to 17. The class at k=2 gets -3 instead, and the ternary takes no pick
    // for it.
    if (shape.caps) {
        // Some classes capped, one perhaps negative (no cap).
        const int share = shape.students / shape.classes;
        for (size_t k = 0; k < cls.size(); k += 2)
            fx.db().exec(QStringLiteral("update ban set stuNum=? where banid=?"),
                         {k == 2 ? -3 : share + pick(3), cls[k]});
    }
    // Item triples are name, mode and priority, and 9999 marks an item that does not count. With
    // textsOnly there is no score item at all.
    if (shape.textsOnly)
        fx.setItems({{QStringLiteral("性别"), 1, 1},
                     {QStringLiteral("等次"), 3, 2},
                     {QStringLiteral("说明"), 3, 9999}});
    else
        fx.setItems({{QStringLiteral("性别"), 1, 1},
                     {QStringLiteral("语文"), 2, 2},
                     {QStringLiteral("数学"), 2, 3},
                     {QStringLiteral("等次"), 3, 4},
                     {QStringLiteral("英语"), 2, 9999},
                     {QStringLiteral("说明"), 3, 9999}});
    const QStringList levels{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QString()};
    const QStringList names{QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜")};
    auto score = [&]() -> QVariant {
        // With emptyScores about one score in six is empty.
        if (shape.emptyScores && pick(6) == 0) return QVariant();
        return 400 + pick(600) + (pick(4) == 0 ? 0 : 0);
    };
    auto addOne = [&](const QString& grade, const QString& name) {
        // About one student in nine has an empty gender.
        const QString gender =
            pick(9) == 0 ? QString() : (pick(2) ? QStringLiteral("男") : QStringLiteral("女"));
        const QVariant level = levels[pick(levels.size())];
        QVariantList values;
        // The values follow the order of the items set above, one value per item.
        if (shape.textsOnly)
            values = {gender, level, QStringLiteral("x")};
        else
            values = {gender, score(), shape.sparseScores && pick(20) != 0 ? QVariant() : score(), level, score(),
                      QStringLiteral("x")};
        // About one student in 25 is stored with state 1.
        const int state = pick(25) == 0 ? 1 : 0;
        return fx.addStudent(name, grade, values,
                             cls[static_cast<size_t>(pick(static_cast<int>(cls.size())))], state);
    };
    std::vector<int> ids;
    for (int i = 0; i < shape.students; ++i) {
        // With sameNames about one student in eight takes one of three shared names.
        const QString name =
            shape.sameNames && pick(8) == 0 ? names[pick(names.size())] : QStringLiteral("生%1").arg(i);
        ids.push_back(addOne(QStringLiteral("初一"), name));
    }
    // Six students go into the second grade, so a run over all grades includes a grade besides 初一.
    for (int i = 0; i < 6; ++i) addOne(QStringLiteral("初二"), QStringLiteral("乙%1").arg(i));
    if (!shape.presets) return;
    auto student = [&] { return ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))]; };
    auto klass = [&] { return cls[static_cast<size_t>(pick(static_cast<int>(cls.size())))]; };
    std::map<int, bool> used;
    // Gives each student at most one mark or group. The marks use 10 students and the groups 12
    // (2+3, 3+3 and 1), so the grade needs at least 22 students or this loop never ends; every
    // shape with presets has 30 or more.
    auto freshStudent = [&] {
        for (;;) {
            const int s = student();
            if (!used[s]) return used[s] = true, s;
        }
    };
    // Three yufen marks, three bufen marks, two students with nopai and changed set, one with
    // yufen and nopai, and one with changed alone.
    for (int i = 0; i < 3; ++i)
        fx.db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,?,0,0,0)"),
                     {freshStudent(), klass()});
    for (int i = 0; i < 3; ++i)
        fx.db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,?,0,0)"),
                     {freshStudent(), klass()});
    for (int i = 0; i < 2; ++i)
        fx.db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,1,1)"),
                     {freshStudent()});
    fx.db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,?,0,1,0)"),
                 {freshStudent(), klass()});
    fx.db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,0,1)"),
                 {freshStudent()});
    // Builds groups 1..4: odd z in the tong column with 2 and then 3 members, even z in the butong
    // column with 3 members each.
    int z = 0;
    for (int g = 0; g < 2; ++g) {
        ++z;
        for (int k = 0; k < 2 + g; ++k)
            fx.db().exec(QStringLiteral("insert into tong(z,tong,butong) values(?,?,0)"),
                         {z, freshStudent()});
        ++z;
        for (int k = 0; k < 3; ++k)
            fx.db().exec(QStringLiteral("insert into tong(z,tong,butong) values(?,0,?)"),
                         {z, freshStudent()});
    }
    // A group with a member that is not a student, and a gap in the group numbers.
    fx.db().exec(QStringLiteral("insert into tong(z,tong,butong) values(?,?,0)"), {z + 2, 99999});
    fx.db().exec(QStringLiteral("insert into tong(z,tong,butong) values(?,?,0)"), {z + 2, freshStudent()});
}

// Equal only when every student has the same class and deal order and the draw counts match.
struct Outcome {
    std::map<int, std::pair<int, int>> rows;  // stuId -> (banId, orderId)
    int draws = 0;
    bool operator==(const Outcome& o) const { return rows == o.rows && draws == o.draws; }
};

// Reads every stu row, the second grade's included, so a difference anywhere is caught.
Outcome snapshot(Database& db, int draws) {
    Outcome o;
    o.draws = draws;
    for (Query q = db.query(QStringLiteral("select stuId, banId, orderId from stu order by stuId"));
         q.next();)
        o.rows[q.intValue(0)] = {q.intValue(1), q.intValue(2)};
    return o;
}

// Runs both engines from the same stored start with the same draws.
// `split` costs even the smallest whole-grade search on two threads.
std::pair<Outcome, Outcome> runBoth(test::TaskFixture& fx, std::uint64_t seed, bool split) {
    Database& db = fx.db();
    const Outcome start = snapshot(db, 0);
    // The product run and the rollback share this transaction, which is committed only once the
    // start is written back.
    Transaction restore(db);
    // Kept because the run clears the changed marks, and the reference must start with them as
    // they were.
    std::vector<std::pair<int, int>> changed;
    for (Query q = db.query(QStringLiteral("select rowid, changed from teshu")); q.next();)
        changed.push_back({q.intValue(0), q.intValue(1)});

    WorkingSet ws;
    ws.loadAll(db);
    SeededRandom productSeed(seed);
    CountingDraws productDraws(productSeed);
    // The split path drives fenbanJi grade by grade on a Division whose state uses two workers
    // from size 0, so even a small grade takes the two-thread path. The other path hands grades
    // 1..jiMax to runDivision.
    if (split) {
        ws.loadStuData(db);
        ws.loadStuTeshu(db);
        Division division(ws, db, productDraws);
        division.state().workers = 2;
        division.state().parallelFrom = 0;
        for (int j = 1; j <= ws.jiMax; ++j) division.fenbanJi(j);
    } else {
        std::vector<int> grades;
        for (int j = 1; j <= ws.jiMax; ++j) grades.push_back(j);
        runDivision(ws, db, grades, productDraws);
    }
    const Outcome product = snapshot(db, productDraws.count);

    for (const auto& [s, row] : start.rows)
        db.exec(QStringLiteral("update stu set banId=?, orderId=? where stuId=?"),
                {row.first, row.second, s});
    // Writes each mark's changed value back by rowid.
    for (const auto& [rowid, value] : changed)
        db.exec(QStringLiteral("update teshu set changed=? where rowid=?"), {value, rowid});
    restore.commit();

    // Reloaded so the reference sees the restored rows, not the product's results.
    ws.loadAll(db);
    // A fresh source on the same seed replays the same draws for the reference.
    SeededRandom referenceSeed(seed);
    CountingDraws referenceDraws(referenceSeed);
    test::ReferenceEngine reference(ws, db, referenceDraws);
    Transaction tx(db);
    for (int j = 1; j <= ws.jiMax; ++j) reference.fenbanJi(j);
    tx.commit();
    return {product, snapshot(db, referenceDraws.count)};
}

// Gives both draw counts and at most five students whose class or deal order differ; students
// missing from b are skipped.
std::string describe(const Outcome& a, const Outcome& b) {
    std::string s = "draws " + std::to_string(a.draws) + " vs " + std::to_string(b.draws);
    int shown = 0;
    for (const auto& [id, row] : a.rows) {
        const auto it = b.rows.find(id);
        if (it == b.rows.end() || it->second == row) continue;
        s += "; stu " + std::to_string(id) + ": " + std::to_string(row.first) + "/" +
             std::to_string(row.second) + " vs " + std::to_string(it->second.first) + "/" +
             std::to_string(it->second.second);
        if (++shown == 5) break;
    }
    return s;
}

}  // namespace

TEST(Equivalence, ProductEngineAgreesWithTheTranscriptionOnGeneratedGrades) {
    // The shapes cover plain grades, caps, presets, shared names, empty scores, sparse ids,
    // text-only items, a single class and sparse scores, alone and combined.
    const std::vector<Shape> shapes{
        {40, 3},
        {61, 4, true},
        {55, 3, false, true},
        {48, 4, false, false, true},
        {50, 3, false, false, false, true},
        {45, 4, false, false, false, false, true},
        {30, 1, false, true},
        {44, 2, false, false, false, false, false, true},
        {70, 5, true, true, true, true, true},
        {36, 3, false, true, true, false, false, true},
        {52, 6, true, true, true, true, false},
        {.students = 120, .classes = 12, .sparseScores = true},
    };
    int seedBase = 1;
    for (const Shape& shape : shapes) {
        // rep 1 takes the two-thread split path and rep 0 the plain run.
        for (int rep = 0; rep < 2; ++rep) {
            // Seeds are multiples of 7919: the first shape runs with 7919 and 15838, the second
            // with 23757 and 31676. The same seed drives the generation and both engines.
            const std::uint64_t seed = static_cast<std::uint64_t>(seedBase++) * 7919;
            test::TaskFixture fx;
            std::mt19937 rng(static_cast<unsigned>(seed));
            {
                Transaction tx(fx.db());
                generate(fx, shape, rng);
                tx.commit();
            }
            const auto [product, reference] = runBoth(fx, seed, rep == 1);
            // Counts students with a deal number. Requiring more than half the grade-1 count stops
            // two runs from agreeing by dealing nothing.
            int dealt = 0;
            for (const auto& [id, row] : product.rows) dealt += row.second > 0 ? 1 : 0;
            EXPECT_GT(dealt, shape.students / 2);
            EXPECT_TRUE(product == reference) << "students " << shape.students << " classes " << shape.classes
                                              << " seed " << seed << ": " << describe(product, reference);
        }
    }
}

// Larger grades keep the whole-grade search going for many rounds, so every state the search carries
// from one round to the next is exercised long after the first swaps.
TEST(Equivalence, ProductEngineAgreesWithTheTranscriptionOnLargerGrades) {
    struct Case {
        Shape shape;
        bool split;
    };
    const std::vector<Case> cases{
        {{1500, 6}, false},
        {{1000, 12, true, true, true}, true},
        {{800, 25, false, false, false, true}, false},
        {{600, 16, false, false, false, false, false, true}, true},
    };
    // Seeds start at 101 × 7919 = 799819.
    int seedBase = 101;
    for (const Case& c : cases) {
        const std::uint64_t seed = static_cast<std::uint64_t>(seedBase++) * 7919;
        test::TaskFixture fx;
        std::mt19937 rng(static_cast<unsigned>(seed));
        {
            Transaction tx(fx.db());
            generate(fx, c.shape, rng);
            tx.commit();
        }
        const auto [product, reference] = runBoth(fx, seed, c.split);
        EXPECT_TRUE(product == reference) << "students " << c.shape.students << " classes " << c.shape.classes
                                          << " seed " << seed << ": " << describe(product, reference);
    }
}

// The whole-grade search round after round, on grades where some classes have no score of an item
// at all and many swaps cost the same: the product's best swap is the transcription's each time.
TEST(Equivalence, WholeGradeSearchAgreesRoundByRound) {
    // Each seed builds a 150-student grade over 10 classes with sparse scores, where many swaps
    // cost the same.
    for (unsigned seed : {3u, 4u, 5u}) {
        test::TaskFixture fx;
        std::mt19937 rng(seed);
        {
            Transaction tx(fx.db());
            generate(fx, Shape{.students = 150, .classes = 10, .sparseScores = true}, rng);
            tx.commit();
        }
        WorkingSet ws;
        ws.loadAll(fx.db());
        SeededRandom random(seed);
        test::ReferenceEngine reference(ws, fx.db(), random);
        BalanceState product(ws, fx.db());
        product.workers = 2;
        product.parallelFrom = 0;  // the shared passes too, on a grade this small
        // Both engines prepare grade 1 with the same three calls in the same order before the
        // first round.
        product.getStuVar(1);
        product.getCount(1);
        product.getJiSum(1);
        // The reference indexes stuFixed by stuId, so it needs stuMax+1 entries; all zeros means
        // no student is fixed.
        reference.stuFixed.assign(static_cast<size_t>(ws.stuMax) + 1, 0);
        reference.getStuVar(1);
        reference.getCount(1);
        reference.getJiSum(1);
        for (int round = 0; round < 60; ++round) {
            product.getGP(1);
            reference.getGP(1);
            const Candidate mine = product.best();
            // The reference keeps its candidates in parallel arrays, and gpOrder[0] is the index
            // of its best swap.
            const int k = reference.gpOrder[0];
            ASSERT_EQ(mine.cost, reference.gpCost[0]) << "seed " << seed << " round " << round;
            ASSERT_EQ(mine.stu1, reference.gpStu1[k]) << "seed " << seed << " round " << round;
            ASSERT_EQ(mine.stu2, reference.gpStu2[k]) << "seed " << seed << " round " << round;
            // stu1 of 0 means no swap was found, so the search has ended.
            if (mine.stu1 == 0) break;
            // Both classes are read before any move, because after the first chnStuBan
            // stuBan[stu1] already holds b.
            const int a = product.stuBan[mine.stu1], b = product.stuBan[mine.stu2];
            product.chnStuBan(mine.stu1, a, b);
            product.chnStuBan(mine.stu2, b, a);
            // The same swap goes to the reference, so both start the next round from the same
            // placement.
            reference.chnStuBan(mine.stu1, a, b);
            reference.chnStuBan(mine.stu2, b, a);
        }
    }
}
