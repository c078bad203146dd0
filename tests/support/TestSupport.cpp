/*
 * Gives tests a scratch folder that deletes itself and makes sure a single QCoreApplication
 * exists.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>

namespace qhfb::test {

TempDir::TempDir() { dir_.setAutoRemove(true); }

QString TempDir::path(const QString& name) const { return dir_.filePath(name); }

void ensureCoreApp() {
    // These are static because QCoreApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "qhfb_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

}  // namespace qhfb::test
