#pragma once

#include <QPointer>
#include <QWidget>

#include "common/Prompts.h"

namespace qhfb {

// Prompts shown as real message boxes and file dialogs.
class WidgetPrompts : public Prompts {
public:
    explicit WidgetPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const QString& title, const QString& text) override;
    Answer ask(const QString& title, const QString& text, Buttons buttons, Answer defaultAnswer) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& proposed) override;
    QString openFileName(const QString& title, const QString& filter, const QString& proposed) override;
    QString saveFileNameAndType(const QString& title, const QString& filter, const QString& proposed,
                                int* filterIndex) override;
    QString folderName(const QString& title, const QString& proposed) override;

    using Prompts::message;

    // "desc|*.a;*.b|desc2|*.c" -> "desc (*.a *.b);;desc2 (*.c)"
    static QString toQtFilter(const QString& filter);

private:
    QPointer<QWidget> parent_;
};

}  // namespace qhfb
