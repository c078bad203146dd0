#include "common/ScriptedPrompts.h"

namespace qhfb {

void ScriptedPrompts::message(const QString&, const QString& text) { shown << text; }

Prompts::Answer ScriptedPrompts::ask(const QString&, const QString& text, Buttons, Answer defaultAnswer) {
    shown << text;
    if (answers.empty()) return defaultAnswer;
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedPrompts::saveFileName(const QString& title, const QString&, const QString&) {
    dialogTitles << title;
    if (fileNames.empty()) return QString();
    QString f = fileNames.front();
    fileNames.pop_front();
    return f;
}

QString ScriptedPrompts::saveFileNameAndType(const QString& title, const QString& filter,
                                             const QString& proposed, int* filterIndex) {
    proposedNames << proposed;
    int type = 1;
    if (!fileTypes.empty()) {
        type = fileTypes.front();
        fileTypes.pop_front();
    }
    if (filterIndex) *filterIndex = type;
    return saveFileName(title, filter, proposed);
}

QString ScriptedPrompts::folderName(const QString& title, const QString& proposed) {
    return saveFileName(title, QString(), proposed);
}

QString ScriptedPrompts::openFileName(const QString& title, const QString& filter, const QString& proposed) {
    return saveFileName(title, filter, proposed);
}

}  // namespace qhfb
