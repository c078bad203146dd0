#pragma once

#include "division/WorkingSet.h"
#include "support/TaskFixture.h"

namespace qhfb::test {

// Two grades: 初一 with classes 1班 and 2班, 初二 with its own 1班. Items in item number order:
// 性别 (gender, 1), 语文 (score, 2), 数学 (score, 3), 体育 (score, does not count), 特长 (text, 4).
// Scores are stored as tenths.
struct School : TaskFixture {
    int j1 = 0, j2 = 0, b1 = 0, b2 = 0, b3 = 0;
    static constexpr int kFidGender = 3, kFidChinese = 4, kFidMaths = 5, kFidSport = 6, kFidTalent = 7;
    WorkingSet ws;

    School() {
        j1 = addGrade(QStringLiteral("初一"));
        j2 = addGrade(QStringLiteral("初二"));
        b1 = addClass(j1, QStringLiteral("1班"));
        b2 = addClass(j1, QStringLiteral("2班"));
        b3 = addClass(j2, QStringLiteral("1班"));
        setItems({{QStringLiteral("性别"), 1, 1},
                  {QStringLiteral("语文"), 2, 2},
                  {QStringLiteral("数学"), 2, 3},
                  {QStringLiteral("体育"), 2, 9999},
                  {QStringLiteral("特长"), 3, 4}});
    }
    // name, grade, 性别, 语文, 数学, 体育, 特长, class, state
    int add(const QString& name, const QString& grade, const QString& gender, QVariant chinese,
            QVariant maths, QVariant sport, const QString& talent, int ban, int state = 0) {
        return addStudent(
            name, grade, {gender, chinese, maths, sport, talent.isEmpty() ? QVariant() : talent}, ban, state);
    }
    void load() { ws.loadAll(db()); }
};

}  // namespace qhfb::test
