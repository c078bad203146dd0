#include "shell/WidgetPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qhfb {

void WidgetPrompts::message(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent_);
    box.exec();
}

Prompts::Answer WidgetPrompts::ask(const QString& title, const QString& text, Buttons buttons,
                                   Answer defaultAnswer) {
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel) set = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == Buttons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(QMessageBox::Question, title, text, set, parent_);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (defaultAnswer) {
        case Answer::Ok:
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case Answer::Cancel:
            box.setDefaultButton(QMessageBox::Cancel);
            break;
        case Answer::Yes:
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case Answer::No:
            box.setDefaultButton(QMessageBox::No);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

QString WidgetPrompts::toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // The description often carries its pattern already, as in "数据文件(*.qhfb)".
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        else
            desc = desc.left(desc.indexOf(QLatin1Char('('))) + QStringLiteral(" (") + patterns +
                   QLatin1Char(')');
        out << desc;
    }
    return out.join(QStringLiteral(";;"));
}

QString WidgetPrompts::saveFileName(const QString& title, const QString& filter, const QString& proposed) {
    // The caller appends a missing extension itself and refuses existing names, so no overwrite question.
    return QFileDialog::getSaveFileName(parent_, title, proposed, toQtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString WidgetPrompts::saveFileNameAndType(const QString& title, const QString& filter,
                                           const QString& proposed, int* filterIndex) {
    // Exports ask before overwriting; the chosen type decides the format.
    const QString qtFilter = toQtFilter(filter);
    QString selected;
    const QString name = QFileDialog::getSaveFileName(parent_, title, proposed, qtFilter, &selected);
    if (filterIndex)
        *filterIndex = static_cast<int>(qtFilter.split(QStringLiteral(";;")).indexOf(selected)) + 1;
    return name;
}

QString WidgetPrompts::openFileName(const QString& title, const QString& filter, const QString& proposed) {
    return QFileDialog::getOpenFileName(parent_, title, proposed, toQtFilter(filter));
}

QString WidgetPrompts::folderName(const QString& title, const QString& proposed) {
    return QFileDialog::getExistingDirectory(parent_, title, proposed);
}

}  // namespace qhfb
