// A public division through the tool: fingerprint, divide, verify, publish; the task file is only read.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/CliRunner.h"
#include "cli/PdfText.h"
#include "support/TaskFixture.h"

using namespace qhfb;

namespace {

// 初一: 120 students over three classes, every fourth with a long name; 初二: 12 over two classes.
class CliPublic : public ::testing::Test {
protected:
    // Builds the task inside one transaction and commits it. For example, student i = 37 gets the
    // name 张小明37, gender 男, score 512 + (37·37) % 470 = 512 + 429 = 941, and level 'B'. The data
    // is closed at the end because the tool refuses a file that another handle holds open, so
    // every later runCli would fail without that step.
    void SetUp() override {
        fx = std::make_unique<test::TaskFixture>();
        test::TaskFixture& t = *fx;
        Transaction tx(t.db());
        const int g1 = t.addGrade(QStringLiteral("初一"));
        const int g2 = t.addGrade(QStringLiteral("初二"));
        for (int k = 1; k <= 3; ++k) t.addClass(g1, QStringLiteral("%1班").arg(k));
        for (int k = 1; k <= 2; ++k) t.addClass(g2, QStringLiteral("%1班").arg(k));
        t.setItems({{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2}, {QStringLiteral("等次"), 3, 3}});
        for (int i = 0; i < 132; ++i) {
            const QString name = i % 4 ? QStringLiteral("张小明%1").arg(i) : QStringLiteral("阿卜杜热合曼·买买提江%1").arg(i);
            t.addStudent(name, i < 120 ? QStringLiteral("初一") : QStringLiteral("初二"),
                         {i % 2 ? QStringLiteral("男") : QStringLiteral("女"), 512 + (i * 37) % 470,
                          QString(QChar(u'A' + i % 4))});
        }
        tx.commit();
        task = t.path();
        t.store().closeData();
    }

    static test::CliResult run(const QStringList& args) { return test::runCli(args); }
    // Reads the whole task file, giving an empty array if it cannot be opened. Snapshots taken
    // before and after a command prove that the command left the file byte-for-byte unchanged.
    QByteArray bytes() const {
        QFile f(task);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The full fingerprint `qhfb fingerprint` prints on its second line.
    QString fingerprint(const QStringList& extra = {}) {
        // Exactly two non-empty output lines are expected. Any other shape yields an empty string,
        // which then fails the 64-character check in the caller.
        const test::CliResult r = run(QStringList{"fingerprint", task} + extra);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        return lines.size() == 2 ? lines[1] : QString();
    }
    // Moves student `stuId` by hand to the next class of his grade; returns his name.
    QString moveByHand(int stuId) {
        // The task file is opened only to look up the current class and the target class, and it
        // is closed again before the tool runs, since the tool refuses a file that is still open.
        TaskStore store(dir.root());
        EXPECT_TRUE(store.loadDataFile(task).ok());
        Database& db = store.db();
        const int from = db.scalarInt(QStringLiteral("select banId from stu where stuId=?"), {stuId});
        // Picks the smallest other class id in the same grade. A student in the grade's last class
        // therefore moves to its first class rather than to a next one.
        const int to = db.scalarInt(
            QStringLiteral("select min(banid) from ban where jiid=(select jiid from ban where banid=?) and banid<>?"),
            {from, from});
        const QString name = db.scalar(QStringLiteral("select 姓名 from stu where stuId=?"), {stuId}).toString();
        store.closeData();
        const test::CliResult r =
            run({"move", task, "--student", QString::number(stuId), "--to", QString::number(to)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return name;
    }

    std::unique_ptr<test::TaskFixture> fx;
    test::TempDir dir;
    QString task;
};

}  // namespace

// The loop runs the same story twice, once without and once with --deep. The second pass calls
// SetUp again, which replaces the fixture so that the hand move from the first pass is gone; the
// temp dir is kept.
TEST_F(CliPublic, VerifyAgreesWithAnUntouchedDivisionAndListsAHandMove) {
    for (const bool deep : {false, true}) {
        if (deep) SetUp();  // a fresh task
        const QStringList deepArg = deep ? QStringList{"--deep"} : QStringList{};
        const QString before = fingerprint(deepArg);
        ASSERT_EQ(before.size(), 64);
        const test::CliResult divided = run(QStringList{"divide", task, "--seed", "777"} + deepArg);
        ASSERT_EQ(divided.exitCode, 0) << divided.err.toStdString();
        // The divide report shows only the first 16 hex characters of the fingerprint, split into
        // four groups of four and followed by an ellipsis.
        EXPECT_TRUE(divided.out.contains(QStringLiteral("数据指纹 %1-%2-%3-%4…")
                                             .arg(before.mid(0, 4), before.mid(4, 4), before.mid(8, 4), before.mid(12, 4))))
            << divided.out.toStdString();
        EXPECT_EQ(fingerprint(deepArg), before) << "the division does not change it";

        const QByteArray file = bytes();
        // Verify with the same seed and the same deep switch must reproduce every class. It prints
        // the agreement word on a line of its own and exits 0.
        test::CliResult r = run(QStringList{"verify", task, "--seed", "777"} + deepArg);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\n一致\n"))) << r.out.toStdString();
        EXPECT_EQ(bytes(), file);

        // A single hand move makes exactly one student differ from the replay. Verify then exits
        // 1, names that student and never prints the agreement word.
        const QString moved = moveByHand(37);
        const QByteArray afterMove = bytes();
        r = run(QStringList{"verify", task, "--seed", "777"} + deepArg);
        EXPECT_EQ(r.exitCode, 1) << deep;
        EXPECT_TRUE(r.out.contains(QStringLiteral("以下 1 名学生的班级与按这个种子分班的结果不同："))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(moved)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("一致")));
        EXPECT_EQ(bytes(), afterMove) << "the task file is never changed";

        // Another seed, or the other deep switch, gives other classes.
        EXPECT_EQ(run(QStringList{"verify", task, "--seed", "778"} + deepArg).exitCode, 1);
    }
}

// The fingerprint is taken with the same --grade scope as the division. The short form that divide
// prints is accepted by --fingerprint.
TEST_F(CliPublic, AFingerprintThatDoesNotMatchIsRefused) {
    ASSERT_EQ(run({"divide", task, "--seed", "5", "--grade", "初一"}).exitCode, 0);
    const QString hex = fingerprint({"--grade", "初一"});
    const QString shortForm =
        QStringLiteral("%1-%2-%3-%4…").arg(hex.mid(0, 4), hex.mid(4, 4), hex.mid(8, 4), hex.mid(12, 4));
    test::CliResult r = run({"verify", task, "--seed", "5", "--grade", "初一", "--fingerprint", shortForm});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("数据指纹相符")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("一致")));

    const QByteArray file = bytes();
    // Widening the grade list or adding --deep changes the fingerprint, so a fingerprint taken
    // without them is refused. The refusal exits 1, goes to stderr and prints no agreement.
    const QStringList wrong[] = {
        {"--grade", "初一", "--fingerprint", "0000-0000-0000-0000…"},
        {"--grade", "初一", "--grade", "初二", "--fingerprint", hex},  // other grades
        {"--grade", "初一", "--deep", "--fingerprint", hex},           // the deep switch
    };
    for (const QStringList& extra : wrong) {
        r = run(QStringList{"verify", task, "--seed", "5"} + extra);
        EXPECT_EQ(r.exitCode, 1) << extra.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("数据指纹不符"))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("一致")));
    }
    EXPECT_EQ(bytes(), file);
    // Usage errors, such as a missing seed or one that is not a number, exit 2. An unknown grade
    // is a data error and exits 1.
    EXPECT_EQ(run({"verify", task, "--fingerprint", hex}).exitCode, 2) << "the seed is required";
    EXPECT_EQ(run({"verify", task, "--seed", "x"}).exitCode, 2);
    EXPECT_EQ(run({"verify", task, "--seed", "5", "--grade", "高三"}).exitCode, 1);
}

// Publishing only 初一 to a PDF: every page must carry the title, the seed, the full fingerprint,
// the arguments for a replay and its own page number out of the total.
TEST_F(CliPublic, PublishListsNamesOnlyWithTheRunOnEveryPage) {
    ASSERT_EQ(run({"divide", task, "--seed", "5", "--grade", "初一"}).exitCode, 0);
    const QString hex = fingerprint({"--grade", "初一"});
    const QByteArray file = bytes();

    // Whole names: the long ones leave room for three to a row, so 40 to a class take two pages.
    const QString pdf = dir.path(QStringLiteral("公示.pdf"));
    test::CliResult r = run({"publish", task, "--out", pdf, "--grade", "初一"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The page text can only be checked where a PDF-to-text tool is present; otherwise only the
    // exit code is tested.
    if (test::havePdfToText()) {
        const QStringList pages = test::pdfPages(pdf);
        ASSERT_GE(pages.size(), 2);
        for (int i = 0; i < pages.size(); ++i) {
            const QString& page = pages[i];
            for (const QString& expected :
                 {QStringLiteral("初一 分班公示"), QStringLiteral("随机种子：5"), hex,
                  QStringLiteral("--seed 5 --grade 初一"), QStringLiteral("第%1页,共%2页").arg(i + 1).arg(pages.size())})
                EXPECT_TRUE(page.contains(expected)) << i << " " << expected.toStdString() << "\n" << page.toStdString();
        }
        const QString all = pages.join('\n');
        // The 120 初一 students hold 30 long names (i % 4 == 0) and 90 short ones. A total of
        // exactly 120 shows that no name was split, cut or repeated across pages.
        EXPECT_EQ(all.count(QStringLiteral("张小明")) + all.count(QStringLiteral("阿卜杜热合曼")), 120)
            << "every name whole";
        // The published lists must not show score items, the other grade or gender values.
        for (const char* absent : {"语文", "初二", "男"}) EXPECT_FALSE(all.contains(QString::fromUtf8(absent))) << absent;
    }

    // Masked, every grade, as a web page.
    const QString htm = dir.path(QStringLiteral("公示.htm"));
    // With --mask, a name keeps its first and last characters around one asterisk. For example,
    // 张小明1 becomes 张*1 and the long name of student 0 becomes 阿*0.
    ASSERT_EQ(run({"publish", task, "--out", htm, "--mask"}).exitCode, 0);
    QFile page(htm);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<li>阿*0</li>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<li>张*1</li>")));
    EXPECT_FALSE(html.contains(QStringLiteral("张小明")));
    EXPECT_TRUE(html.contains(QStringLiteral("初二 分班公示")));
    EXPECT_TRUE(html.contains(QStringLiteral("随机种子：未记录")));  // 初二 was not divided

    EXPECT_EQ(bytes(), file) << "publishing only reads the task file";
    // An unsupported output extension is a usage error and exits 2.
    EXPECT_EQ(run({"publish", task, "--out", dir.path(QStringLiteral("公示.xls"))}).exitCode, 2);
}
