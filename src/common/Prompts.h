#pragma once

#include <QString>

namespace qhfb {

// Every message box, question and file dialog goes through this interface, so that core
// operations can ask the user something and tests can answer from a script.
class Prompts {
public:
    enum class Answer { Ok, Cancel, Yes, No };
    enum class Buttons { Ok, OkCancel, YesNo };
    // The picture a message box shows beside its text.
    enum class Icon { Information, Warning, Question };

    virtual ~Prompts() = default;

    // A message box with an OK button (title usually empty) and the information icon.
    virtual void message(const QString& title, const QString& text) = 0;
    // A question with the question icon; `defaultAnswer` is the button that Enter would press.
    virtual Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) = 0;
    // The same with another icon, where a window asks for one (a warning before deleting data, an
    // information icon on a question). Implementations without pictures ignore the icon.
    virtual void messageWithIcon(const QString& title, const QString& text, Icon icon) {
        (void)icon;
        message(title, text);
    }
    virtual Answer askWithIcon(const QString& title, const QString& text, Buttons buttons,
                               Answer defaultAnswer, Icon icon) {
        (void)icon;
        return ask(title, text, buttons, defaultAnswer);
    }
    void warning(const QString& title, const QString& text) { messageWithIcon(title, text, Icon::Warning); }
    // File dialogs; an empty result means the user cancelled. `filter` uses "描述|*.ext;*.ext2" pairs.
    virtual QString saveFileName(const QString& title, const QString& filter, const QString& proposed) = 0;
    virtual QString openFileName(const QString& title, const QString& filter, const QString& proposed) = 0;
    // A save dialog that also says which file type the user chose: `filterIndex` gets the 1-based
    // position of the chosen pair in `filter` (the export formats follow it, not the typed name).
    virtual QString saveFileNameAndType(const QString& title, const QString& filter, const QString& proposed,
                                        int* filterIndex) {
        if (filterIndex) *filterIndex = 1;
        return saveFileName(title, filter, proposed);
    }

    // A folder chooser; an empty result means the user cancelled (all a prompt without one answers).
    virtual QString folderName(const QString& title, const QString& proposed) {
        (void)title;
        (void)proposed;
        return {};
    }

    void message(const QString& text) { message(QString(), text); }
    bool confirm(const QString& text, Answer defaultAnswer = Answer::Cancel) {
        return ask(QString(), text, Buttons::OkCancel, defaultAnswer) == Answer::Ok;
    }
};

}  // namespace qhfb
