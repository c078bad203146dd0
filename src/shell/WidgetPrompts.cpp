/*
 * Shows messages, questions and file or folder choices with Qt message boxes and file dialogs
 * parented to parent_. Message boxes are configured through prepareMessageBox. File prompts go
 * through prepareFileDialog and runFileDialog, which turn the program's pipe-separated filters
 * into Qt's form and choose a start folder. Each accepted choice's folder is recorded in
 * lastFolder_, so the next dialog opens there. The two prepare methods only configure a dialog, so
 * a caller can show it without the blocking exec.
 */
#include "shell/WidgetPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <algorithm>

#include "shell/FileDialogTexts.h"

namespace qhfb {

namespace {
QMessageBox::Icon boxIcon(Prompts::Icon icon) {
    switch (icon) {
        case Prompts::Icon::Warning:
            return QMessageBox::Warning;
        case Prompts::Icon::Question:
            return QMessageBox::Question;
        case Prompts::Icon::Information:
            // Information, and any value not listed, falls through to the Information icon after
            // the switch.
            break;
    }
    return QMessageBox::Information;
}

// An empty path counts as no folder.
bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
}  // namespace

void WidgetPrompts::message(const QString& title, const QString& text) {
    messageWithIcon(title, text, Icon::Information);
}

void WidgetPrompts::prepareMessageBox(QMessageBox& box, Icon icon, const QString& title,
                                      const QString& text) {
    box.setIcon(boxIcon(icon));
    box.setWindowTitle(title);
    box.setText(text);
}

void WidgetPrompts::messageWithIcon(const QString& title, const QString& text, Icon icon) {
    QMessageBox box(parent_);
    prepareMessageBox(box, icon, title, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

Prompts::Answer WidgetPrompts::ask(const QString& title, const QString& text, Buttons buttons,
                                   Answer defaultAnswer) {
    return askWithIcon(title, text, buttons, defaultAnswer, Icon::Question);
}

Prompts::Answer WidgetPrompts::askWithIcon(const QString& title, const QString& text, Buttons buttons,
                                           Answer defaultAnswer, Icon icon) {
    // Any Buttons value other than OkCancel and YesNo gives a box with Ok alone.
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel) set = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == Buttons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(parent_);
    prepareMessageBox(box, icon, title, text);
    box.setStandardButtons(set);
    // The question box stays above other windows.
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
    // Any other result, such as Cancel, maps to No for a yes/no question and to Cancel otherwise.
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
    // Parts come in description and pattern pairs; an odd last part has no patterns and is
    // dropped. Example: "表格(*.xls)|*.xls;*.xlsx|全部|*.*" gives "表格 (*.xls *.xlsx);;全部 (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // The description often carries its pattern already, as in "数据文件(*.qhfb)": the pattern
        // part is replaced by the real patterns.
        QString desc = parts[i];
        if (desc.contains(QLatin1Char('('))) desc = desc.left(desc.indexOf(QLatin1Char('(')));
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt's dialog simplifies every filter it is given and hands that text back as the
        // selected one, so the entries are built in that form.
        out << (desc.simplified() + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

// Positions count from 1, and 0 means no match. Both sides are simplified, so differences in
// spacing do not matter.
int WidgetPrompts::filterPosition(const QString& qtFilter, const QString& selected) {
    const QStringList entries = qtFilter.split(QStringLiteral(";;"));
    const QString wanted = selected.simplified();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].simplified() == wanted) return i + 1;
    return 0;
}

QString WidgetPrompts::startFolder() const {
    // Tries, in order: the last chosen folder, the caller's hint, the Documents folder, then the
    // home folder.
    if (isFolder(lastFolder_)) return lastFolder_;
    if (folderHint_) {
        const QString hint = folderHint_();
        // A relative hint is made absolute before it is used.
        if (isFolder(hint)) return QFileInfo(hint).absoluteFilePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return isFolder(documents) ? documents : QDir::homePath();
}

QString WidgetPrompts::proposedPath(const QString& proposed) const {
    // With no proposal, the dialog opens at the start folder with no name filled in.
    if (proposed.isEmpty()) return startFolder();
    const QFileInfo info(proposed);
    // A proposal with its own existing folder (the import folder, a recent file) is kept.
    if (info.isAbsolute() && (info.isDir() || info.absoluteDir().exists())) return proposed;
    // Any other proposal keeps only its file name, placed in the start folder: "学生名单" becomes
    // "学生名单" inside startFolder().
    return QDir(startFolder()).filePath(info.fileName());
}

void WidgetPrompts::prepareFileDialog(QFileDialog& dialog, Mode mode, const QString& title,
                                      const QString& filter, const QString& proposed) const {
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setWindowTitle(title);
    // Qt wants a list of "description (patterns)" entries, so the joined text is split again.
    if (!filter.isEmpty()) dialog.setNameFilters(toQtFilter(filter).split(QStringLiteral(";;")));
#ifndef Q_OS_WIN
    // Qt's own dialog, so that its texts can be Chinese whatever the desktop; Windows' native
    // dialog speaks the system's language already.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The proxy model is parented to the dialog and is deleted with it.
    dialog.setProxyModel(new FileDialogTexts(&dialog));
#endif
    dialog.setAcceptMode(mode == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(mode == Mode::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Plain save dialogs: the caller appends a missing extension itself and refuses existing names.
    if (mode == Mode::Save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QString start = proposedPath(proposed);
    // A folder is opened as the current directory. A file path opens its folder with the file name
    // filled in.
    if (QFileInfo(start).isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(QFileInfo(start).absolutePath());
        dialog.selectFile(QFileInfo(start).fileName());
    }
}

QString WidgetPrompts::runFileDialog(Mode mode, const QString& title, const QString& filter,
                                     const QString& proposed, int* filterIndex) {
    QFileDialog dialog(parent_);
    prepareFileDialog(dialog, mode, title, filter, proposed);
    // Cancel or an empty selection returns an empty string and leaves lastFolder_ as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    if (filterIndex)
        *filterIndex = std::max(1, filterPosition(toQtFilter(filter), dialog.selectedNameFilter()));
    return chosen;
}

QString WidgetPrompts::saveFileName(const QString& title, const QString& filter, const QString& proposed) {
    return runFileDialog(Mode::Save, title, filter, proposed, nullptr);
}

QString WidgetPrompts::saveFileNameAndType(const QString& title, const QString& filter,
                                           const QString& proposed, int* filterIndex) {
    // Exports ask before overwriting; the chosen type decides the format.
    return runFileDialog(Mode::SaveAskingOverwrite, title, filter, proposed, filterIndex);
}

QString WidgetPrompts::openFileName(const QString& title, const QString& filter, const QString& proposed) {
    return runFileDialog(Mode::Open, title, filter, proposed, nullptr);
}

QString WidgetPrompts::folderName(const QString& title, const QString& proposed) {
    // The same dialog as the file dialogs, choosing a folder: Chinese texts, starting beside the task.
    QFileDialog dialog(parent_);
    // Open mode sets up the title, the start folder and the Chinese texts. The file mode is then
    // switched to folders only.
    prepareFileDialog(dialog, Mode::Open, title, QString(), proposed);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    // The chosen folder itself, not its parent, becomes the next start folder.
    lastFolder_ = chosen;
    return chosen;
}

}  // namespace qhfb
