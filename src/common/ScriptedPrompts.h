#pragma once

#include <QStringList>
#include <deque>
#include <vector>

#include "common/Prompts.h"

namespace qhfb {

// Prompts answered from a script: records every text shown and answers questions and dialogs
// in order. Serves tests and the command-line tool (which answers with defaults or flags).
class ScriptedPrompts : public Prompts {
public:
    QStringList shown;              // every message and question text, in order
    std::deque<Answer> answers;     // next answers to questions; empty = the default button
    std::deque<QString> fileNames;  // next answers to file and folder dialogs; empty = cancel
    QStringList dialogTitles;       // titles of the file dialogs asked
    std::deque<int> fileTypes;      // next file types chosen in save dialogs (1-based); empty = 1
    QStringList proposedNames;      // names proposed by the save dialogs, in order
    std::vector<Icon> icons;        // the icon of every message and question, parallel to `shown`

    void message(const QString& title, const QString& text) override;
    Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& proposed) override;
    QString openFileName(const QString& title, const QString& filter, const QString& proposed) override;
    QString saveFileNameAndType(const QString& title, const QString& filter, const QString& proposed,
                                int* filterIndex) override;
    QString folderName(const QString& title, const QString& proposed) override;
    void messageWithIcon(const QString& title, const QString& text, Icon icon) override;
    Answer askWithIcon(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer,
                       Icon icon) override;

    using Prompts::message;
};

}  // namespace qhfb
