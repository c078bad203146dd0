/*
 * Runs the qhfb command-line tool. Registrar objects add commands to a shared table. main matches
 * the first argument against that table and runs the command with the remaining arguments. Whether
 * the command paints is decided before the application object exists, because that choice selects
 * the application class. out and err write UTF-8 lines, and takeOption, takeFlag and parseSeed let
 * commands consume their own arguments. Exceptions thrown by a command become a message on
 * standard error and the failed exit code.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>
#if defined(_WIN32)
#include <windows.h>
#endif

#include "cli/Command.h"
#include "common/Version.h"
#include "taskstore/Database.h"
#include "taskstore/DbFailure.h"

namespace qhfb::cli {

// A function-local static, so a Registrar running during static initialisation still finds the
// table built. Help and lookup follow registration order.
std::vector<Command>& commandTable() {
    static std::vector<Command> table;
    return table;
}

Registrar::Registrar(std::initializer_list<Command> commands) {
    for (const Command& c : commands) commandTable().push_back(c);
}

void out(const QString& text) {
    // The text goes out as UTF-8 bytes with one newline appended; main sets the Windows console to
    // UTF-8 so these bytes display as written.
    const QByteArray b = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
}

void err(const QString& text) {
    const QByteArray b = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
}

// Removes every "name value" pair and returns the values in order: args [-o a x -o b] with name -o
// gives [a, b] and leaves [x]. A trailing name with no value after it stays in args.
QStringList takeOption(QStringList& args, const QString& name) {
    QStringList values;
    for (int i = 0; i < args.size();) {
        if (args[i] == name && i + 1 < args.size()) {
            values << args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    return values;
}

// Removes every copy of the flag, so a repeated flag still reads as one true.
bool takeFlag(QStringList& args, const QString& name) { return args.removeAll(name) > 0; }

bool parseSeed(const QString& text, std::uint64_t* seed) {
    bool ok = false;
    *seed = text.toULongLong(&ok);
    // On a failed parse *seed holds the 0 that toULongLong returns, so callers must check the
    // result.
    if (!ok) err(QStringLiteral("随机种子须为非负整数：") + text);
    return ok;
}

namespace {
void printHelp() {
    out(QStringLiteral("qhfb —— 青禾分班 命令行工具\n\n用法: qhfb 命令 [参数]\n      qhfb --version    显示版本\n\n命令:"));
    for (const Command& c : commandTable()) {
        out(QStringLiteral("  ") + c.usage);
        out(QStringLiteral("      ") + c.summary);
    }
}
}  // namespace

}  // namespace qhfb::cli

int main(int argc, char** argv) {
    using namespace qhfb::cli;
#if defined(_WIN32)
    ::SetConsoleOutputCP(CP_UTF8);  // the output is UTF-8
#endif
    // Commands that paint need fonts and a platform; they paint offscreen, never needing a display.
    bool gui = false;
    // argv is read directly because the application object, and with it the platform, must be
    // chosen before QCoreApplication::arguments exists.
    if (argc > 1)
        for (const Command& c : commandTable())
            if (c.needsGui && c.name == QString::fromLocal8Bit(argv[1])) gui = true;
    // A platform the user set explicitly is kept.
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        printHelp();
        // A bare qhfb prints help but exits with the usage code; an explicit help request
        // succeeds.
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args[0] == QLatin1String("--version")) {
        out(QStringLiteral("qhfb ") + qhfb::kVersion);
        return kExitOk;
    }
    // The name is taken off so each command sees only its own arguments.
    const QString name = args.takeFirst();
    for (const Command& c : commandTable()) {
        if (c.name != name) continue;
        try {
            return c.run(args);
        } catch (const qhfb::DbError& e) {
            // What happened in Chinese; the database's own text only as the detail line.
            err(qhfb::dbFailureMessage(e));
            return kExitFailed;
        } catch (const std::exception& e) {
            err(QString::fromUtf8(e.what()));
            return kExitFailed;
        }
    }
    err(QStringLiteral("未知命令: ") + name + QStringLiteral("（qhfb --help 列出全部命令）"));
    return kExitUsage;
}
