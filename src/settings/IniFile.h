#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qhfb {

// A plain INI file in UTF-8 that keeps the order of its sections and keys and every key it does not
// touch, so a person can read it and keys written by other versions survive.
class IniFile {
public:
    // Reads path; a missing or unreadable file gives an empty document (false).
    bool load(const QString& path);
    bool save(const QString& path) const;

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    void setValue(const QString& section, const QString& key, const QString& value);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;
    QList<Section> sections_;
};

}  // namespace qhfb
