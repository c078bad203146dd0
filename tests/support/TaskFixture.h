#pragma once

#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

#include "support/TestSupport.h"
#include "taskstore/Schema.h"
#include "taskstore/TaskStore.h"

namespace qhfb::test {

// A new task file in a scratch folder, open, with helpers to fill it quickly.
class TaskFixture {
public:
    TaskFixture();
    ~TaskFixture();

    TaskStore& store() { return *store_; }
    Database& db() { return store_->db(); }
    QString path() const { return path_; }
    QString dir() const { return tmp_.root(); }

    int addGrade(const QString& name);
    int addClass(int jiid, const QString& name, int cap = 0);
    // Creates stu and F for these items (ids 3.. in order).
    void setItems(const QList<schema::ItemDef>& items);
    // Appends a student; `values` follow the items of setItems (scores already x10, or null/empty).
    int addStudent(const QString& name, const QString& grade, const QVariantList& values = {}, int banId = 0,
                   int state = 0);
    // A student's row of preset marks (pre-assignment, exclusion, hold-back, hand-move mark).
    void addMarks(int stuId, int yufen, int bufen, int nopai, int changed = 0);
    // Group z of students to be divided together (or kept apart).
    void addGroup(int z, const std::vector<int>& members, bool together);
    // Closes and reopens the file (the way the program refreshes after a bulk change).
    void reopen();

private:
    TempDir tmp_;
    QString path_;
    std::unique_ptr<TaskStore> store_;
    QList<schema::ItemDef> items_;
};

}  // namespace qhfb::test
