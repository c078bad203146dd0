#include "division/Fingerprint.h"

#include <QCryptographicHash>
#include <algorithm>
#include <set>

#include "division/WorkingSet.h"
#include "taskstore/Database.h"

namespace qhfb {

namespace {

// Fields are separated by tabs and records by line breaks, so these are escaped inside a field.
QString field(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += ch;
        }
    }
    return out;
}

class Canon {
public:
    // One record: a keyword and its fields.
    void line(const QString& keyword, const QStringList& fields = {}) {
        text_ += keyword;
        for (const QString& f : fields) text_ += QLatin1Char('\t') + field(f);
        text_ += QLatin1Char('\n');
    }
    QString text() const { return text_; }

private:
    QString text_;
};

QString num(long long v) { return QString::number(v); }

bool counts(const WorkingSet& ws, int f) {
    const int use = ws.fUse[static_cast<size_t>(f)];
    return !ws.fName[static_cast<size_t>(f)].isEmpty() &&
           (use == kUseGender || use == kUseScore || use == kUseText);
}

// Members of a group row of the grid, trailing empty cells left out.
QStringList members(const IntGrid& grid, int z, int size) {
    QStringList out;
    for (int k = 1; k <= size; ++k) out << num(grid[z][k]);
    while (!out.isEmpty() && out.last() == QLatin1String("0")) out.removeLast();
    return out;
}

}  // namespace

QString divisionInputText(const WorkingSet& ws, Database& db, const std::vector<int>& gradesIn, bool deep) {
    Canon c;
    c.line(QStringLiteral("qhfb-division-input"), {num(kDivisionVersion)});
    c.line(QStringLiteral("deep"), {deep ? QStringLiteral("1") : QStringLiteral("0")});

    // The items: their number sets the weights of the balance, the counted ones the deal's sort and
    // what is balanced. Positions are ranks in priority order, not the stored priority values.
    c.line(QStringLiteral("items"), {num(ws.fCount)});
    std::vector<int> counted;
    for (int f = 2; f <= ws.fCount - 1; ++f) {
        if (!counts(ws, f)) continue;
        counted.push_back(f);
        c.line(QStringLiteral("factor"), {num(f), num(ws.fUse[static_cast<size_t>(f)]), ws.fName[static_cast<size_t>(f)]});
    }
    // Every group number and every same-name group takes a draw, whatever grade it belongs to.
    c.line(QStringLiteral("groups"), {num(ws.zMax)});
    c.line(QStringLiteral("same-name-groups"), {num(ws.sameNameCount)});

    std::vector<int> grades;
    for (const int j : gradesIn)
        if (j > 0 && j <= ws.jiMax && !ws.jiName[static_cast<size_t>(j)].isEmpty()) grades.push_back(j);
    std::sort(grades.begin(), grades.end());
    grades.erase(std::unique(grades.begin(), grades.end()), grades.end());

    QString cols;
    for (const int f : counted) cols += QStringLiteral(", quote(%1)").arg(quoteId(ws.fName[static_cast<size_t>(f)]));
    std::set<int> concerned;  // students of the chosen grades and members of their groups
    for (const int j : grades) {
        c.line(QStringLiteral("grade"), {num(j), ws.jiName[static_cast<size_t>(j)]});
        for (int k = 1; k <= ws.jiBanNum[static_cast<size_t>(j)]; ++k) {
            const int b = ws.jiBan[j][k];
            c.line(QStringLiteral("class"), {num(k), num(b), num(ws.banStuNum[static_cast<size_t>(b)]),
                                             ws.banName[static_cast<size_t>(b)]});
        }
        if (!db.hasTable(QStringLiteral("stu"))) continue;
        for (Query q = db.query(QStringLiteral("select stuId, 姓名") + cols +
                                    QStringLiteral(" from stu where 年级=? and ((state = 0) or (state is null)) "
                                                   "order by stuId"),
                                {ws.jiName[static_cast<size_t>(j)]});
             q.next();) {
            QStringList fields{q.text(0), q.text(1)};
            for (size_t k = 0; k < counted.size(); ++k) fields << q.text(static_cast<int>(k) + 2);
            c.line(QStringLiteral("student"), fields);
            concerned.insert(q.intValue(0));
        }
        // Same-name groups of the grade by their number, which fixes their turn for a draw.
        for (int g = 1; g <= ws.sameNameCount; ++g) {
            const int first = ws.sameNameStu[g][1];
            if (first > 0 && first <= ws.stuMax && ws.stuJi[static_cast<size_t>(first)] == j)
                c.line(QStringLiteral("same-name"), QStringList{num(g)} + members(ws.sameNameStu, g, ws.sameNameSize));
        }
    }

    // Groups with a member among those students, whole; their members' own presets count too.
    auto touches = [&](const IntGrid& grid, int z) {
        for (int k = 1; k <= ws.zSize; ++k)
            if (concerned.count(grid[z][k])) return true;
        return false;
    };
    std::vector<int> groups;
    for (int z = 1; z <= ws.zMax; ++z)
        if (touches(ws.tongStu, z) || touches(ws.butongStu, z)) groups.push_back(z);
    for (const int z : groups)
        for (int k = 1; k <= ws.zSize; ++k) {
            concerned.insert(ws.tongStu[z][k]);
            concerned.insert(ws.butongStu[z][k]);
        }
    concerned.erase(0);
    for (const int z : groups) {
        c.line(QStringLiteral("together"), QStringList{num(z)} + members(ws.tongStu, z, ws.zSize));
        c.line(QStringLiteral("apart"), QStringList{num(z)} + members(ws.butongStu, z, ws.zSize));
    }
    // Presets in the order the division meets them.
    for (size_t k = 0; k < ws.yufenStu.size(); ++k)
        if (concerned.count(ws.yufenStu[k]))
            c.line(QStringLiteral("pre-assign"), {num(ws.yufenStu[k]), num(ws.yufenBan[k])});
    for (size_t k = 0; k < ws.bufenStu.size(); ++k)
        if (concerned.count(ws.bufenStu[k]))
            c.line(QStringLiteral("exclude"), {num(ws.bufenStu[k]), num(ws.bufenBan[k])});
    for (const int s : ws.nopaiStu)
        if (concerned.count(s)) c.line(QStringLiteral("hold-back"), {num(s)});
    return c.text();
}

QString fingerprintOfText(const QString& canonicalText) {
    return QString::fromLatin1(
               QCryptographicHash::hash(canonicalText.toUtf8(), QCryptographicHash::Sha256).toHex())
        .toUpper();
}

QString divisionFingerprint(Database& db, const std::vector<int>& grades, bool deep) {
    WorkingSet ws;
    ws.loadAll(db);
    return fingerprintOfText(divisionInputText(ws, db, grades, deep));
}

QString shortFingerprint(const QString& hex) {
    QStringList groups;
    for (int i = 0; i < 16 && i < hex.size(); i += 4) groups << hex.mid(i, 4);
    return groups.join(QLatin1Char('-')) + QStringLiteral("…");
}

QString fingerprintLine(const QString& hex) { return QStringLiteral("数据指纹 ") + shortFingerprint(hex); }

bool fingerprintMatches(const QString& given, const QString& hex) {
    QString digits;
    for (const QChar ch : given) {
        if (ch == u'-' || ch == u'…' || ch.isSpace()) continue;
        if (ch == u'.') continue;  // "..." typed for the ellipsis
        digits += ch.toUpper();
    }
    return digits.size() >= 16 && digits.size() <= hex.size() && hex.startsWith(digits);
}

QString seedLine(std::uint64_t seed, bool deep) {
    return QStringLiteral("随机种子：%1").arg(seed) + (deep ? kDeepNote : QString());
}

}  // namespace qhfb
