/*
 * Holds an INI document as an ordered list of sections, each with ordered key and value pairs.
 * load parses a file into that list, and contains and value read from it. setValue changes an
 * entry in place or appends a new one, and save writes everything back in the same order. Lookups
 * are linear scans by exact, case-sensitive name.
 */
#include "settings/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

namespace qhfb {

bool IniFile::load(const QString& path) {
    // Clearing first means a failed open leaves an empty document, not the previous one.
    sections_.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    Section* current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank and comment lines are skipped and not stored, so save does not write them back.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A section header that appears again merges into the first section of that name
            // instead of adding a second one.
            current = find(name);
            if (!current) {
                sections_.append(Section{name, {}});
                current = &sections_.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=', with nothing before it, or before any section header are dropped.
        // Only the first '=' splits, so a value may contain more of them.
        if (eq <= 0 || !current) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        // A key repeated within a section keeps its first position but takes the last value read.
        for (auto& e : current->entries)
            if (e.first == key) {
                e.second = value;
                replaced = true;
            }
        if (!replaced) current->entries.append({key, value});
    }
    return true;
}

bool IniFile::save(const QString& path) const {
    // QSaveFile writes to a temporary file, and commit replaces the target only when everything
    // was written, so a failure leaves the old file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    bool first = true;
    for (const Section& s : sections_) {
        // A blank line separates sections, with none before the first.
        if (!first) out << '\n';
        first = false;
        out << '[' << s.name << "]\n";
        for (const auto& e : s.entries) out << e.first << '=' << e.second << '\n';
    }
    out.flush();
    return f.commit();
}

IniFile::Section* IniFile::find(const QString& section) {
    for (Section& s : sections_)
        if (s.name == section) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const {
    for (const Section& s : sections_)
        if (s.name == section) return &s;
    return nullptr;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s) return false;
    for (const auto& e : s->entries)
        if (e.first == key) return true;
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    const Section* s = find(section);
    if (!s) return fallback;
    for (const auto& e : s->entries)
        if (e.first == key) return e.second;
    return fallback;
}

// A missing section is appended at the end and a missing key at the end of its section, so
// existing order is kept.
void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    Section* s = find(section);
    if (!s) {
        sections_.append(Section{section, {}});
        s = &sections_.last();
    }
    for (auto& e : s->entries)
        if (e.first == key) {
            e.second = value;
            return;
        }
    s->entries.append({key, value});
}

}  // namespace qhfb
