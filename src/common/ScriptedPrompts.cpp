/*
 * Answers prompts from queued scripts. message and ask record each text and an icon, and ask pops
 * the next queued answer or returns the default. Every file and folder dialog funnels into
 * saveFileName, which records the title and pops the next queued name. The icon variants call the
 * plain ones and then overwrite the icon those recorded.
 */
#include "common/ScriptedPrompts.h"

namespace qhfb {

// The icon versions go through message() and ask(), so that test prompts built on this class see
// every message however it was asked; the icon recorded by those is then corrected.
void ScriptedPrompts::message(const QString&, const QString& text) {
    shown << text;
    icons.push_back(Icon::Information);
}

void ScriptedPrompts::messageWithIcon(const QString& title, const QString& text, Icon icon) {
    const size_t before = icons.size();
    message(title, text);
    // The size check tells whether an overriding message recorded anything; if it recorded
    // nothing, icons stays untouched.
    if (icons.size() > before) icons.back() = icon;
}

Prompts::Answer ScriptedPrompts::askWithIcon(const QString& title, const QString& text, Buttons buttons,
                                             Answer defaultAnswer, Icon icon) {
    const size_t before = icons.size();
    const Answer a = ask(title, text, buttons, defaultAnswer);
    // The entry at the size before the call is the one this question added, even if the override
    // recorded more after it.
    if (icons.size() > before) icons[before] = icon;
    return a;
}

Prompts::Answer ScriptedPrompts::ask(const QString&, const QString& text, Buttons, Answer defaultAnswer) {
    shown << text;
    icons.push_back(Icon::Question);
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
    // Only this variant records the proposed name; plain save dialogs do not.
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
    // Folder choosers share the fileNames queue and dialogTitles with file dialogs, so a script
    // orders all their answers together.
    return saveFileName(title, QString(), proposed);
}

QString ScriptedPrompts::openFileName(const QString& title, const QString& filter, const QString& proposed) {
    return saveFileName(title, filter, proposed);
}

}  // namespace qhfb
