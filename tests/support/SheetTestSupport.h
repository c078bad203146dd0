#pragma once

#include <QStringList>
#include <vector>

#include "exchange/Workbook.h"
#include "support/TaskFixture.h"

namespace qhfb::test {

inline QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// A sheet from rows of cell texts (row 1 first); empty texts stay empty cells.
inline SheetData sheetOf(const std::vector<QStringList>& rows) {
    SheetData s;
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty()) s.setText(int(r) + 1, c + 1, rows[r][c]);
    return s;
}

// The sheet a workbook being written would read back as (numbers in their shortest form).
inline SheetData sheetOf(const WorkbookBuilder& book) {
    SheetData s;
    for (const WorkbookBuilder::Cell& c : book.cells())
        s.setText(c.row, c.col, c.isNumber ? QString::number(c.number) : c.text);
    return s;
}

// The school most exchange tests start from: 初一 with 1班 (id 1) and 2班 (id 2), 初二 with 1班 (id 3).
inline void addTwoGradesThreeClasses(TaskFixture& task) {
    task.addGrade(S("初一"));
    task.addGrade(S("初二"));
    task.addClass(1, S("1班"));
    task.addClass(1, S("2班"));
    task.addClass(2, S("1班"));
}

// The class sheet the import tests read: 初一 101 (cap 45) and 102, a grade name with a space in it,
// and a cap written in words.
inline WorkbookBuilder sampleClassSheet() {
    WorkbookBuilder b;
    b.setText(1, 1, S("年级"));
    b.setText(1, 2, S("班级"));
    b.setText(1, 3, S("预设人数"));
    b.setText(2, 1, S("初一"));
    b.setNumber(2, 2, 101);
    b.setNumber(2, 3, 45);
    b.setText(3, 1, S("初 一"));
    b.setNumber(3, 2, 102);
    b.setText(4, 1, S("初二"));
    b.setText(4, 2, S("1班"));
    b.setText(4, 3, S("四十"));
    return b;
}

// The student sheet they read: a header with a space, a gender written 男生, a score in full-width
// digits, a class by id and one by name.
inline WorkbookBuilder sampleStudentSheet() {
    WorkbookBuilder b;
    const QStringList headers{S("姓 名"), S("年级"), S("性别"), S("语文"), S("数学"), S("班级")};
    for (int c = 0; c < headers.size(); ++c) b.setText(1, c + 1, headers[c]);
    b.setText(2, 1, S("张三"));
    b.setText(2, 2, S("初一"));
    b.setText(2, 3, S("男生"));
    b.setNumber(2, 4, 85.5);
    b.setNumber(2, 5, 97);
    b.setNumber(2, 6, 101);
    b.setText(3, 1, S("李四"));
    b.setText(3, 2, S("初一"));
    b.setText(3, 3, S("女"));
    b.setText(3, 4, S("８５。５"));
    b.setText(4, 1, S("王五"));
    b.setText(4, 2, S("初二"));
    b.setText(4, 3, S("男"));
    b.setNumber(4, 4, 0);
    b.setNumber(4, 5, 99.95);
    b.setText(4, 6, S("1班"));
    return b;
}

}  // namespace qhfb::test
