/*
 * Connects the import windows to the main window and drives them for screenshots. ImportWindows
 * builds each import window once and sends the import buttons, an Excel file dropped on the main
 * window, the preset editor's requests and the move window's and student list's batch-move
 * requests to them. Every command first needs an open task store. attachImportWindows runs after
 * the main window's widgets exist, because it looks them up and installs the drop filter.
 * shootImportWindows finds that object by its name, writes sample sheets into a scratch folder,
 * loads each one into a window and saves a picture of it.
 */
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "common/Prompts.h"
#include "exchange/BatchModify.h"
#include "exchange/Workbook.h"
#include "shell/FeatureWindows.h"
#include "shell/imports/BatchModifyDialog.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/ImportWindows.h"
#include "shell/imports/ItemTypesDialog.h"
#include "shell/imports/PresetImportDialog.h"
#include "shell/imports/ReimportChoiceDialog.h"
#include "shell/main/MainWindow.h"
#include "shell/main/StudentList.h"
#include "shell/presets/MoveStudentDialog.h"
#include "taskstore/Database.h"

namespace qhfb {

// Parented to the main window, so it lives as long as that window; the four windows made here are
// reused by every later command.
ImportWindows::ImportWindows(MainWindow& w)
    : QObject(&w),
      w_(w),
      import_(new ImportDialog(w)),
      choice_(new ReimportChoiceDialog(&w)),
      batch_(new BatchModifyDialog(w)),
      presets_(new PresetImportDialog(w)) {
    // shootImportWindows finds this object with findChild by this name, so renaming it stops the
    // screenshots.
    setObjectName(QStringLiteral("ImportWindows"));
}

// Students need classes to be placed in, so without classes the user gets a message and nothing
// opens. The re-import chooser is asked only when the task already has a student table; a first
// import goes straight to Reimport. When refuseUnnamed reports true, or the chooser is cancelled,
// the import window never opens.
void ImportWindows::importStudents(const QString& path) {
    if (!w_.store().isOpen()) return;
    if (!w_.store().hasClasses()) {
        w_.prompts().message(kNeedClassesFirst);
        return;
    }
    if (w_.refuseUnnamed()) return;
    const StudentImportMode mode =
        w_.store().hasStudentTable() ? choice_->choose() : StudentImportMode::Reimport;
    if (mode == StudentImportMode::Cancelled) return;
    import_->run(ImportDialog::Kind::Students, mode, path);
}

// Classes need no earlier checks, and the window always gets Reimport as its mode.
void ImportWindows::importClasses(const QString& path) {
    if (!w_.store().isOpen()) return;
    import_->run(ImportDialog::Kind::Classes, StudentImportMode::Reimport, path);
}

void ImportWindows::batchModify() {
    if (w_.store().isOpen()) batch_->run();
}

// Kinds 1 to 6 are cast straight to PresetKind by value; anything outside that range returns false
// without opening the window.
bool ImportWindows::importPresets(int kind) {
    if (!w_.store().isOpen() || kind < 1 || kind > 6) return false;
    return presets_->run(PresetKind(kind));
}

// The editor is reloaded only when something was imported and it still exists; editor_ is a
// QPointer, so it reads null once the editor is destroyed.
void ImportWindows::importForEditor(int kind) {
    if (importPresets(kind) && editor_) QMetaObject::invokeMethod(editor_, "reload");
}

// The string-based connect fails only at run time, so the signal is checked first; editor_ is set
// only when that check passes.
bool ImportWindows::connectPresetEditor(QObject* editor) {
    if (!editor || editor->metaObject()->indexOfSignal("importRequested(int)") < 0) return false;
    // By name, so that this folder does not depend on the editor's header.
    connect(editor, SIGNAL(importRequested(int)), this, SLOT(importForEditor(int)));
    editor_ = editor;
    return true;
}

// Example: a drop of notes.txt and then marks.XLSX returns the second path, because the suffix is
// lower-cased first; remote URLs and folders whose names end in .xls are skipped.
QString ImportWindows::droppedSheet(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if ((suffix == QStringLiteral("xls") || suffix == QStringLiteral("xlsx")) && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// A task without classes can only take a class sheet, so the drop goes to the class import;
// otherwise it goes to the student import with all of its checks.
void ImportWindows::importDroppedSheet(const QString& path) {
    if (!w_.store().isOpen() || path.isEmpty()) return;
    if (w_.store().hasClasses())
        importStudents(path);
    else
        importClasses(path);
}

// Only events on the main window are handled. Accepting DragEnter and DragMove is what allows the
// drop to happen, and returning true stops further handling; every other event falls through to
// the base filter.
bool ImportWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &w_) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* e = static_cast<QDropEvent*>(event);
                if (w_.store().isOpen() && !droppedSheet(e->mimeData()).isEmpty()) {
                    e->acceptProposedAction();
                    return true;
                }
                break;
            }
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                const QString path = droppedSheet(e->mimeData());
                // A drop with no sheet in it, or made with no task open, is left to the default
                // handling.
                if (!w_.store().isOpen() || path.isEmpty()) break;
                e->acceptProposedAction();
                // Open the window after the drop has finished, so the drag source is not kept waiting.
                QTimer::singleShot(0, this, [this, path] { importDroppedSheet(path); });
                return true;
            }
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Each call creates another ImportWindows and repeats every connection, so it is made once per
// main window.
void attachImportWindows(MainWindow& w) {
    auto* windows = new ImportWindows(w);
    QObject::connect(w.importStudentsButton(), &QToolButton::clicked, windows,
                     [windows] { windows->importStudents(); });
    QObject::connect(w.bigImportStudentsButton(), &QPushButton::clicked, windows,
                     [windows] { windows->importStudents(); });
    QObject::connect(w.importClassesButton(), &QToolButton::clicked, windows,
                     [windows] { windows->importClasses(); });
    QObject::connect(w.bigImportClassesButton(), &QPushButton::clicked, windows,
                     [windows] { windows->importClasses(); });
    QObject::connect(w.batchModifyButton(), &QToolButton::clicked, windows, &ImportWindows::batchModify);
    // The buttons are enabled only after the connections above are made.
    for (QWidget* b : std::initializer_list<QWidget*>{w.importStudentsButton(), w.bigImportStudentsButton(),
                                                      w.importClassesButton(), w.bigImportClassesButton(),
                                                      w.batchModifyButton()})
        b->setEnabled(true);
    w.batchModifyButton()->setToolTip(QStringLiteral("从Excel表批量导入修改信息"));

    // The main window must accept drops before any drag events reach the filter installed next.
    w.setAcceptDrops(true);
    w.installEventFilter(windows);

    // The editor and the move window are looked up among existing children, so they must already
    // exist when this runs; any that are missing are simply left unconnected.
    if (QWidget* editor = w.findChild<QWidget*>(QStringLiteral("PresetEditor")))
        windows->connectPresetEditor(editor);
    // 批量导入调班信息 of the move window: the preset import window for class moves.
    if (auto* move = w.findChild<MoveStudentDialog*>())
        QObject::connect(move, &MoveStudentDialog::importRequested, windows, &ImportWindows::importPresets);
    // The main window's own way there: the narrow button beside 调班.
    QObject::connect(w.studentList(), &StudentList::batchMoveRequested, windows,
                     [windows] { windows->importPresets(int(PresetKind::Move)); });
    w.studentList()->enableBatchMoves();
}

namespace {

// Sheets for the pictures, written into a scratch folder.
struct ShotSheets {
    // The folder and its sample sheets are removed when the struct goes out of scope at the end of
    // shootImportWindows.
    QTemporaryDir dir;
    QString path(const char* name) const { return QDir(dir.path()).filePath(QString::fromUtf8(name)); }
};

// Rows and columns are shifted by one because the builder counts from 1. An empty cell or a lone
// underscore leaves the cell unwritten, so split can mark blanks; for example, split("初三 4班 _")
// writes only the first two cells of its row.
void fillRows(WorkbookBuilder& b, const std::vector<QStringList>& rows) {
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty() && rows[r][c] != QStringLiteral("_"))
                b.setText(r + 1, c + 1, rows[r][c]);
}

// Splits on single spaces, so no cell in the sample rows can contain a space.
QStringList split(const char* utf8) { return QString::fromUtf8(utf8).split(QLatin1Char(' ')); }

}  // namespace

// Returns false when the import windows are not attached, no task is open or the scratch folder
// fails. Otherwise it returns the AND of every save, so one failed save is reported while the
// remaining pictures are still taken.
bool shootImportWindows(MainWindow& w, const SaveShot& save) {
    auto* windows = w.findChild<ImportWindows*>(QStringLiteral("ImportWindows"));
    if (!windows || !w.store().isOpen()) return false;
    ShotSheets sheets;
    if (!sheets.dir.isValid()) return false;
    Database& db = w.store().db();
    bool ok = true;

    // Class import: a new grade, one preset number that is no number.
    {
        WorkbookBuilder b;
        fillRows(b, {split("年级 班级 预设人数"), split("初三 1班 45"), split("初三 2班 45"),
                     split("初三 3班 四十"), split("初三 4班 _"), split("初三 5班 _"), split("初三 6班 _")});
        const QString path = sheets.path("班级.xlsx");
        ok &= b.save(path, WorkbookBuilder::Format::Xlsx);
        ImportDialog* d = windows->importDialog();
        // Prepare, show and load run in that order so the picture shows the window with its
        // preview filled; done(Rejected) then closes it the way a cancel would.
        d->prepare(ImportDialog::Kind::Classes, StudentImportMode::Reimport);
        d->show();
        d->loadSheet(path);
        ok &= save(d, QStringLiteral("import-classes"));
        d->done(QDialog::Rejected);
    }
    // Student import, appended to the demo task: a loaded preview with a cleared score.
    {
        WorkbookBuilder b;
        fillRows(
            b, {split("姓名 年级 性别 语文 数学 英语 特长 班级"), split("林晓雨 初一 女 96 88.5 92 美术 1班"),
                split("黄子涵 初一 男 84 91 79.5 _ _"), split("周明轩 初一 男 77.5 68 81 体育 _"),
                split("吴佳怡 初一 女 缺考 95 90 _ 2班"), split("郑浩然 初二 男 88 86 84 音乐 _"),
                split("孙雨桐 初二 女 92.5 97 99 _ 3班"), split("马俊杰 初二 男 69 73.5 70 _ _")});
        const QString path = sheets.path("学生.xlsx");
        ok &= b.save(path, WorkbookBuilder::Format::Xlsx);
        ImportDialog* d = windows->importDialog();
        d->prepare(ImportDialog::Kind::Students, StudentImportMode::Append);
        d->show();
        d->loadSheet(path);
        ok &= save(d, QStringLiteral("import-students"));
        d->done(QDialog::Rejected);

        // The types window is filled by hand instead of by an import. Row 6 (体育等级, changeable) is
        // selected and set through index 1 of the type box, which is 等次.
        ItemTypesDialog* t = d->typesDialog();
        t->load({{QStringLiteral("姓名"), kImportFixed, false},
                 {QStringLiteral("年级"), kImportFixed, false},
                 {QStringLiteral("性别"), kImportGender, false},
                 {QStringLiteral("语文"), kImportScore, true},
                 {QStringLiteral("数学"), kImportScore, true},
                 {QStringLiteral("英语"), kImportScore, true},
                 {QStringLiteral("体育等级"), kImportText, true},
                 {QStringLiteral("特长"), kImportText, true},
                 {QStringLiteral("班级"), kImportText, false}});
        t->show();
        t->itemList()->selectRow(6);
        t->setSelectedType(1);
        ok &= save(t, QStringLiteral("item-types"));
        t->hide();

        // The chooser is shown without exec, so it does not block and can be captured and hidden
        // again.
        ReimportChoiceDialog* c = windows->choiceDialog();
        c->show();
        ok &= save(c, QStringLiteral("reimport-choice"));
        c->hide();
    }
    // Batch modification: the demo task's template with changes and errors.
    {
        // The template comes from the task's own database; rows after the ninth are dropped, and
        // numbers become text so every cell can be edited the same way.
        const WorkbookBuilder tpl =
            buildTemplate(db, {QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("语文"),
                               QStringLiteral("数学"), QStringLiteral("班级")});
        // Only the rows that change are kept, as the window's hint advises.
        WorkbookBuilder b;
        for (const WorkbookBuilder::Cell& c : tpl.cells()) {
            if (c.row > 9) continue;
            QString text = c.isNumber ? QString::number(c.number) : c.text;
            // Columns: id, 姓名, 年级, 语文, 数学, 班级.
            if (c.row == 2 && c.col == 4) text = QStringLiteral("95.5");
            if (c.row == 3 && c.col == 5) text = QStringLiteral("abc");
            if (c.row == 4 && c.col == 6) text = QStringLiteral("9班");
            if (c.row == 5 && c.col == 2) text = text + QStringLiteral("晨");
            if (c.row == 6 && c.col == 4) text = QString();
            if (c.row == 7 && c.col == 1) text = QStringLiteral("12a");
            if (c.row == 8 && c.col == 5) text = QStringLiteral("99");
            if (c.row == 9 && c.col == 6) text = QStringLiteral("2班");
            // A cell that has been emptied, like 语文 in row 6, is left out of the new sheet instead
            // of being written as a blank.
            if (!text.isEmpty()) b.setText(c.row, c.col, text);
        }
        const QString path = sheets.path("修改信息.xlsx");
        ok &= b.save(path, WorkbookBuilder::Format::Xlsx);
        BatchModifyDialog* d = windows->batchDialog();
        d->prepare();
        d->show();
        d->loadSheet(path);
        d->resize(1120, 560);  // every column of the result grid in view
        ok &= save(d, QStringLiteral("batch-modify"));
        d->done(QDialog::Rejected);
    }
    // Preset import: pre-assignments of demo students, one of them unknown.
    {
        std::vector<QStringList> rows{split("年级 姓名 预分班")};
        // Up to six students, in stuId order, get classes 2, 3, 4, 1, 2, 3 in turn, because
        // rows.size() already counts the title row when each row is built: 1%4+1 gives 2, and
        // 4%4+1 gives 1.
        for (Query q = db.query(QStringLiteral("select 年级, 姓名 from stu order by stuId limit 6"));
             q.next();)
            rows.push_back({q.text(0), q.text(1), QStringLiteral("%1班").arg(rows.size() % 4 + 1)});
        rows.push_back(split("初一 无此人 2班"));
        WorkbookBuilder b;
        fillRows(b, rows);
        const QString path = sheets.path("预分班.xlsx");
        ok &= b.save(path, WorkbookBuilder::Format::Xlsx);
        PresetImportDialog* d = windows->presetDialog();
        d->prepare(PresetKind::Assign);
        d->show();
        d->loadSheet(path);
        ok &= save(d, QStringLiteral("import-presets"));
        d->done(QDialog::Rejected);
    }
    return ok;
}

}  // namespace qhfb
