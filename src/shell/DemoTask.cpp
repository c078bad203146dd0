/*
 * Builds demonstration task files through Database. Each function opens a new file, creates the
 * schema, fills grades, classes, student columns and students inside one transaction, then commits
 * and closes. Names and scores come from a fixed-seed generator, so every run writes the same
 * data. createDemoTask also adds state flags and preset rows; createWideDemoTask fills twenty
 * classes of one grade.
 */
#include "shell/DemoTask.h"

#include <QRandomGenerator>
#include <QStringList>

#include "taskstore/Database.h"
#include "taskstore/Schema.h"

namespace qhfb {

void createDemoTask(const QString& path, int students) {
    Database db;
    db.open(path, false, true);
    schema::createTaskSchema(db);
    // All inserts share this transaction and become permanent only at tx.commit() below; if an
    // exec throws first, the commit is never reached.
    Transaction tx(db);
    db.exec(QStringLiteral("insert into ji(jiid,jiName) values(1,'初一'),(2,'初二')"));
    const QStringList classNames{QStringLiteral("1班"), QStringLiteral("2班"), QStringLiteral("3班"),
                                 QStringLiteral("4班")};
    // banid counts across both grades, so 初一 gets classes 1 to 4 and 初二 gets 5 to 7. classesOf is
    // indexed by jiid, which leaves index 0 unused.
    int banid = 0;
    QList<int> classesOf[3];
    for (int jiid = 1; jiid <= 2; ++jiid) {
        for (int k = 0; k < (jiid == 1 ? 4 : 3); ++k) {
            ++banid;
            db.exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,?,?,0)"),
                    {banid, jiid, classNames[k]});
            classesOf[jiid] << banid;
        }
    }
    // The student columns must exist before the inserts into stu below, which name 性别, 语文, 数学, 英语
    // and 特长.
    schema::recreateStudentTable(db, {{QStringLiteral("性别"), 1, 1},
                                      {QStringLiteral("语文"), 2, 2},
                                      {QStringLiteral("数学"), 2, 3},
                                      {QStringLiteral("英语"), 2, 4},
                                      {QStringLiteral("特长"), 3, 9999}});
    // A fixed seed: the same demo every time.
    QRandomGenerator rng(20240907);
    const QString surnames =
        QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董");
    const QString given = QStringLiteral(
        "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红娥玲芬燕彬鹏宇浩然欣怡子涵梓轩");
    // Three of the six entries are empty, so about half the students get no talent; an empty one
    // is stored as NULL in the insert.
    const QStringList talents{
        QString(), QString(), QStringLiteral("美术"), QStringLiteral("音乐"), QStringLiteral("体育"),
        QString()};
    // The mean is shifted by two uniform offsets in [-200,199] and [-100,99]. A mean of 780
    // therefore spans 480 to 1078 before clamping to 300–1000.
    auto score = [&](int mean) {
        const int v =
            mean + static_cast<int>(rng.bounded(400)) - 200 + static_cast<int>(rng.bounded(200)) - 100;
        return std::clamp(v, 300, 1000);
    };
    for (int id = 1; id <= students; ++id) {
        // Integer division puts the first half in 初一: with 300 students, ids 1–150 are 初一 and
        // 151–300 are 初二.
        const int jiid = id <= students / 2 ? 1 : 2;
        // Student 1 always gets the same name. The others get a surname, one given character and,
        // when bounded(3) is nonzero (two cases in three), a second one.
        QString name = id == 1 ? QStringLiteral("张三")
                               : QString(surnames[rng.bounded(surnames.size())]) +
                                     given[rng.bounded(given.size())] +
                                     (rng.bounded(3) ? QString(given[rng.bounded(given.size())]) : QString());
        const QString gender = rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女");
        const QList<int>& classes = classesOf[jiid];
        // 初一 is divided except a dozen students; 初二 is divided for the most part as well.
        const bool undivided = (jiid == 1 && id % 13 == 0) || (jiid == 2 && id % 17 == 0);
        // Divided students rotate over their grade's classes by id. For example, id 14 in 初一 takes
        // classes[14 % 4] = classes[2], which is banid 3. Undivided students get banId 0.
        const int ban = undivided ? 0 : classes[id % classes.size()];
        const int state = id % 41 == 0 ? 1 : 0;
        const QString talent = talents[rng.bounded(talents.size())];
        db.exec(
            QStringLiteral("insert into stu(stuId,姓名,年级,性别,语文,数学,英语,特长,banId,state,orderId) "
                           "values(?,?,?,?,?,?,?,?,?,?,?)"),
            {id, name, jiid == 1 ? QStringLiteral("初一") : QStringLiteral("初二"), gender, score(780),
             score(740), score(760), talent.isEmpty() ? QVariant() : QVariant(talent), ban, state, id});
        // Presets of each kind on a few students.
        if (id % 23 == 0)
            db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,?,0,0,0)"),
                    {id, ban ? ban : classes[0]});
        else if (id % 29 == 0)
            db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,?,0,0)"),
                    {id, classes.last()});
        else if (id % 31 == 0)
            db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,1,0)"),
                    {id});
        else if (id % 37 == 0)
            db.exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,0,0,0,1)"),
                    {id});
    }
    tx.commit();
    db.close();
}

void createWideDemoTask(const QString& path) {
    Database db;
    db.open(path, false, true);
    schema::createTaskSchema(db);
    Transaction tx(db);
    db.exec(QStringLiteral("insert into ji(jiid,jiName) values(1,'高一')"));
    // Twenty classes, banid 1 to 20, all in grade 1.
    for (int b = 1; b <= 20; ++b)
        db.exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,1,?,0)"),
                {b, QStringLiteral("%1班").arg(b)});
    schema::recreateStudentTable(db, {{QStringLiteral("性别"), 1, 1},
                                      {QStringLiteral("语文"), 2, 2},
                                      {QStringLiteral("数学"), 2, 3},
                                      {QStringLiteral("等次"), 3, 4}});
    QRandomGenerator rng(20250901);
    const QStringList longNames{QStringLiteral("阿卜杜热合曼·买买提江"), QStringLiteral("欧阳娜娜·迪丽热巴"),
                                QStringLiteral("司马相如·古丽米娜尔"), QStringLiteral("努尔艾合买提·吐尔逊")};
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平");
    const QString levels = QStringLiteral("ABCD");
    for (int id = 1; id <= 800; ++id) {
        // Every fifth name is a long one with the id appended, so the long names stay distinct.
        // For example, id 5 takes longNames[(5/5) % 4] = longNames[1] followed by "5".
        const QString name = id % 5 == 0
                                 ? longNames[(id / 5) % longNames.size()] + QString::number(id)
                                 : QString(surnames[rng.bounded(surnames.size())]) +
                                       given[rng.bounded(given.size())] + given[rng.bounded(given.size())];
        db.exec(QStringLiteral("insert into stu(stuId,姓名,年级,性别,语文,数学,等次,banId,state,orderId) "
                               "values(?,?,'高一',?,?,?,?,?,0,?)"),
                {id, name, rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"),
                 600 + static_cast<int>(rng.bounded(400)), 550 + static_cast<int>(rng.bounded(450)),
                 QString(levels[rng.bounded(4)]), (id - 1) % 20 + 1, id});
    }
    tx.commit();
    db.close();
}

}  // namespace qhfb
