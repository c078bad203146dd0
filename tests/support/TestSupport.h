#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qhfb::test {

// A scratch folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    QString path(const QString& name) const;
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Makes a QCoreApplication exist for code that asks for the program's folder.
void ensureCoreApp();

}  // namespace qhfb::test
