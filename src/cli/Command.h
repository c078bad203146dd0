#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace qhfb::cli {

// Exit codes of the tool.
enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

using CommandFn = std::function<int(const QStringList& args)>;

struct Command {
    QString name;
    QString usage;    // "new FILE"
    QString summary;  // one line of help
    CommandFn run;
    bool needsGui = false;  // paints (fonts, pages): runs under a QGuiApplication
};

std::vector<Command>& commandTable();

// Each command's source file registers its commands with a static Registrar.
struct Registrar {
    Registrar(std::initializer_list<Command> commands);
};

// Writes to stdout / stderr in UTF-8.
void out(const QString& text);
void err(const QString& text);

// Option parsing helpers over the arguments after the command name.
// Takes "--name VALUE" (every occurrence); removes them from args.
QStringList takeOption(QStringList& args, const QString& name);
// Takes a bare "--flag"; removes it; true when present.
bool takeFlag(QStringList& args, const QString& name);
// A random seed: a non-negative integer; false after saying what is wrong with the text.
bool parseSeed(const QString& text, std::uint64_t* seed);

}  // namespace qhfb::cli
