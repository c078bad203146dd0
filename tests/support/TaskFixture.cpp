/*
 * Creates a throwaway task data file in a temporary directory through TaskStore and writes grades,
 * classes, students, special marks and groups straight into its tables with SQL. Each new row's id
 * comes from nextId on that table's key column. setItems must run before addStudent: it rebuilds
 * the stu table for the items, and addStudent matches its values to those items by position. The
 * destructor closes the data file.
 */
#include "support/TaskFixture.h"

#include <stdexcept>

namespace qhfb::test {

TaskFixture::TaskFixture() {
    ensureCoreApp();
    // The store is rooted in the temporary directory. If creating the data file fails, the
    // constructor throws, so no test runs against a missing database.
    store_ = std::make_unique<TaskStore>(tmp_.root());
    const NewFileResult r = store_->newDataFile(tmp_.path(QStringLiteral("task")));
    if (!r.ok) throw std::runtime_error(r.message.toStdString());
    path_ = r.path;
}

TaskFixture::~TaskFixture() { store_->closeData(); }

int TaskFixture::addGrade(const QString& name) {
    const int id = nextId(db(), QStringLiteral("ji"), QStringLiteral("jiid"));
    db().exec(QStringLiteral("insert into ji(jiid,jiName) values(?,?)"), {id, name});
    return id;
}

int TaskFixture::addClass(int jiid, const QString& name, int cap) {
    const int id = nextId(db(), QStringLiteral("ban"), QStringLiteral("banid"));
    db().exec(QStringLiteral("insert into ban(banid,jiid,banName,stuNum) values(?,?,?,?)"),
              {id, jiid, name, cap});
    return id;
}

void TaskFixture::setItems(const QList<schema::ItemDef>& items) {
    items_ = items;
    // The stu table is recreated for the new items, and the store is then refreshed.
    schema::recreateStudentTable(db(), items);
    store_->refreshFacts();
}

void TaskFixture::addMarks(int stuId, int yufen, int bufen, int nopai, int changed) {
    db().exec(QStringLiteral("insert into teshu(stuId,yufen,bufen,nopai,changed) values(?,?,?,?,?)"),
              {stuId, yufen, bufen, nopai, changed});
}

void TaskFixture::addGroup(int z, const std::vector<int>& members, bool together) {
    // Each member gets its own row with the same z. The member id goes in tong when the group is
    // together and in butong otherwise, and the other column is set to 0.
    for (int m : members)
        db().exec(QStringLiteral("insert into tong(z,tong,butong) values(?,?,?)"),
                  {z, together ? m : 0, together ? 0 : m});
}

int TaskFixture::addStudent(const QString& name, const QString& grade, const QVariantList& values, int banId,
                            int state) {
    const int id = nextId(db(), QStringLiteral("stu"), QStringLiteral("stuId"));
    QString cols = QStringLiteral("stuId,姓名,年级,banId,state");
    QString marks = QStringLiteral("?,?,?,?,?");
    QVariantList binds{id, name, grade, banId, state};
    // Values beyond the item count are ignored. If there are fewer values than items, the
    // remaining item columns are left out of the insert. Item names are passed through quoteId
    // before they are used as column names.
    for (int i = 0; i < items_.size() && i < values.size(); ++i) {
        cols += QLatin1Char(',') + quoteId(items_[i].name);
        marks += QStringLiteral(",?");
        binds << values[i];
    }
    db().exec(QStringLiteral("insert into stu(%1) values(%2)").arg(cols, marks), binds);
    return id;
}

void TaskFixture::reopen() {
    const OpenResult r = store_->reopen();
    // A failed reopen throws with the store's message.
    if (!r.ok()) throw std::runtime_error(r.message.toStdString());
}

}  // namespace qhfb::test
