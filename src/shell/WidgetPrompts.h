#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "common/Prompts.h"

class QFileDialog;
class QMessageBox;

namespace qhfb {

// Prompts shown as real message boxes and file dialogs.
class WidgetPrompts : public Prompts {
public:
    explicit WidgetPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    // Where a file dialog starts when nothing was chosen in this run yet: usually the open task
    // file's folder. Empty or missing folders fall back to the documents folder.
    void setFolderHint(std::function<QString()> hint) { folderHint_ = std::move(hint); }

    void message(const QString& title, const QString& text) override;
    Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) override;
    void messageWithIcon(const QString& title, const QString& text, Icon icon) override;
    Answer askWithIcon(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer,
                       Icon icon) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& proposed) override;
    QString openFileName(const QString& title, const QString& filter, const QString& proposed) override;
    QString saveFileNameAndType(const QString& title, const QString& filter, const QString& proposed,
                                int* filterIndex) override;
    QString folderName(const QString& title, const QString& proposed) override;

    using Prompts::message;

    // "desc|*.a;*.b|desc2|*.c" -> "desc (*.a *.b);;desc2 (*.c)", each entry in the form Qt's file
    // dialog hands back as its selected filter.
    static QString toQtFilter(const QString& filter);
    // The 1-based position of the dialog's selected filter among the entries of `qtFilter`; 0 when
    // it is none of them.
    static int filterPosition(const QString& qtFilter, const QString& selected);
    // The folder a dialog starts in, and the path it proposes for `proposed`.
    QString startFolder() const;
    QString proposedPath(const QString& proposed) const;

    // The dialogs as this class shows them, for the screenshots.
    enum class Mode { Open, Save, SaveAskingOverwrite };
    void prepareFileDialog(QFileDialog& dialog, Mode mode, const QString& title, const QString& filter,
                           const QString& proposed) const;
    static void prepareMessageBox(QMessageBox& box, Icon icon, const QString& title, const QString& text);

private:
    QString runFileDialog(Mode mode, const QString& title, const QString& filter, const QString& proposed,
                          int* filterIndex);

    QPointer<QWidget> parent_;
    std::function<QString()> folderHint_;
    QString lastFolder_;
};

}  // namespace qhfb
