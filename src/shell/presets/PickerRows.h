#pragma once

#include <QList>
#include <QString>
#include <vector>

namespace qhfb {

class Database;

// One student the picker offers: students in school, by grade and id.
struct PickerRow {
    int stuId = 0;
    QString grade;
    QString className;
    QString name;
    QString nameUpper;      // the name in upper case, for the search
    QString initialsUpper;  // its pinyin initials (GetPyChar) in upper case
};

// Students in school (state 0 or NULL) with their class names, ordered by 年级 then stuId.
std::vector<PickerRow> loadPickerRows(Database& db);
// Fills the search keys of a row from its name.
void setSearchKeys(PickerRow& row);

// The search of the 查找 box: from the row after `current`, wrapping from the last row to the first
// and looking at each row at most once, the first row whose name or pinyin initials contain the
// text, both in upper case. -1 when none matches or the text is empty.
int findNextRow(const std::vector<PickerRow>& rows, const QList<int>& order, int current,
                const QString& text);

}  // namespace qhfb
