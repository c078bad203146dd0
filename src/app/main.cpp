#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("青禾分班"));
    QLabel placeholder(QStringLiteral("青禾分班"));
    placeholder.show();
    return app.exec();
}
