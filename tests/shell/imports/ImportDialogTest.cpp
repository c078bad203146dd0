// Classes and students imported through the windows, the way a user does it: the buttons of the
// main window, the open dialog (answered by the scripted prompts), the typing window, the import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include "ImportTestSupport.h"
#include "settings/Settings.h"
#include "shell/imports/ImportDialog.h"
#include "shell/imports/ItemTypesDialog.h"
#include "shell/imports/PreviewTable.h"
#include "shell/imports/ReimportChoiceDialog.h"
#include "shell/main/ClassTree.h"
#include "shell/main/StudentList.h"
#include "shell/main/StudentListModel.h"

namespace qhfb::test {
namespace {

using Format = WorkbookBuilder::Format;

// The class and student sheets of the exchange round-trip tests, with the same stored result.
bool writeClassSheet(const QString& path, Format format) { return sampleClassSheet().save(path, format); }

bool writeStudentSheet(const QString& path, Format format) { return sampleStudentSheet().save(path, format); }

// Each row of the type list as "name:type" from columns 1 and 2, joined by spaces; an item without
// a shown type gives "name:".
QString typeColumn(ItemTypesDialog* d) {
    QStringList out;
    for (int r = 0; r < d->itemList()->rowCount(); ++r)
        out << d->itemList()->item(r, 1)->text() + QLatin1Char(':') + d->itemList()->item(r, 2)->text();
    return out.join(QLatin1Char(' '));
}

// All students in one string: id, name, grade and gender run together, then 语文 and 数学 after
// slashes, with '-' for null. Scores are stored times ten, so 85.5 reads 855.
QString studentRows(Database& db) {
    return db
        .scalar(S(
            "select group_concat(stuId||姓名||年级||性别||'/'||ifnull(语文,'-')||'/'||ifnull(数学,'-'),' ') "
            "from stu"))
        .toString();
}

// A new task file without grades, opened in a main window.
struct NewTask {
    TaskFixture fx;
    TempDir program;
    std::unique_ptr<Shell> s;
    // The fixture's store releases its data before the shell opens the same task file.
    NewTask() {
        fx.store().closeData();
        s = std::make_unique<Shell>(program.root());
        EXPECT_TRUE(s->w->openTask(fx.path()));
    }
};

TEST(ImportWindows, NewTaskTakesClassesThenStudentsFromTheBigButtons) {
    // The whole flow runs once per workbook format, each time in a fresh task.
    for (const auto& [ext, format] : {std::pair{S("xlsx"), Format::Xlsx}, std::pair{S("xls"), Format::Xls}}) {
        SCOPED_TRACE(ext.toStdString());
        NewTask t;
        MainWindow& w = *t.s->w;
        ScriptedPrompts& prompts = t.s->prompts;
        const QString classFile = t.program.path(S("班级.") + ext);
        const QString studentFile = t.program.path(S("学生.") + ext);
        ASSERT_TRUE(writeClassSheet(classFile, format));
        ASSERT_TRUE(writeStudentSheet(studentFile, format));
        ImportDialog* d = importWindows(w)->importDialog();

        ASSERT_TRUE(w.bigImportClassesButton()->isVisible());
        ASSERT_TRUE(w.bigImportClassesButton()->isEnabled());
        // These checks run while the window opened by the later big-button click is up; clicking
        // 导入 inside closes it.
        whenShown(d, [&] {
            EXPECT_EQ(d->windowTitle(), S("导入Excel班级信息"));
            EXPECT_EQ(d->importButton()->text(), S("导入"));
            EXPECT_FALSE(d->importButton()->isEnabled());
            EXPECT_TRUE(d->examplePicture(ImportDialog::Kind::Classes)->isVisible());
            EXPECT_FALSE(d->examplePicture(ImportDialog::Kind::Students)->isVisible());
            // The scripted prompt answers the open-file dialog with the class sheet.
            prompts.fileNames.push_back(classFile);
            QTest::mouseClick(d->openButton(), Qt::LeftButton);
            EXPECT_EQ(d->fileNameEdit()->text(), classFile);
            // The third class's preset count is not a number: it is reported in red, but the
            // import stays allowed.
            EXPECT_EQ(d->messageList()->toPlainText(),
                      S("第3个班的预设人数不是数字。如果不预设，留空就行。"));
            PreviewTable* g = d->preview();
            EXPECT_EQ(g->gridRows(), 4);
            const QStringList row1{g->cell(0, 0), g->cell(0, 1), g->cell(0, 2), g->cell(0, 3), g->cell(1, 1),
                                   g->cell(1, 2), g->cell(1, 3), g->cell(2, 1), g->cell(3, 3)};
            EXPECT_EQ(row1, cells("序号,年级,班级,预设人数,初一,101,45,初一,"));
            ASSERT_TRUE(d->importButton()->isEnabled());
            QTest::mouseClick(d->importButton(), Qt::LeftButton);
        });
        QTest::mouseClick(w.bigImportClassesButton(), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(prompts.dialogTitles, QStringList{S("导入excel班级数据")});
        Database& db = w.store().db();
        // Each ban row as banid, jiid and name run together, then '/' and stuNum; the third
        // class's non-numeric preset is stored as 0.
        EXPECT_EQ(
            db.scalar(S("select group_concat(banid||jiid||banName||'/'||stuNum,' ') from ban")).toString(),
            S("11101/45 21102/0 321班/0"));
        // Reopened: the tree shows the new grades, the student import takes over the centre. With
        // no student yet, a grade's last node reads 未分班, not 完成; the status bar says what came in.
        EXPECT_EQ(w.classTree()->nodeText(1), S("初一"));
        EXPECT_EQ(w.classTree()->nodeText(w.classTree()->indexOf(3, -1)), S("未分班"));
        EXPECT_EQ(w.statusBar()->currentMessage(), S("已导入 3 个班级"));
        ASSERT_TRUE(w.bigImportStudentsButton()->isVisible());

        // First student import: no chooser, the typing window with the types of the prefix rule.
        ItemTypesDialog* types = d->typesDialog();
        whenShown(d, [&] {
            EXPECT_EQ(d->windowTitle(), S("导入Excel学生信息"));
            EXPECT_EQ(d->importButton()->text(), S("导入"));
            // The typing window opens while the student sheet loads; Return accepts the types it
            // proposes.
            whenShown(types, [&] {
                EXPECT_EQ(types->windowTitle(), S("导入信息项属性"));
                EXPECT_EQ(typeColumn(types), S("姓名: 年级: 性别: 语文:分数 数学:分数 班级:"));
                QTest::keyClick(types, Qt::Key_Return);
            });
            prompts.fileNames.push_back(studentFile);
            QTest::mouseClick(d->openButton(), Qt::LeftButton);
            EXPECT_TRUE(d->messageList()->toPlainText().isEmpty())
                << d->messageList()->toPlainText().toStdString();
            PreviewTable* g = d->preview();
            EXPECT_EQ(g->gridRows(), 4);
            const QStringList titles{g->cell(0, 0), g->cell(0, 1), g->cell(0, 2), g->cell(0, 3),
                                     g->cell(0, 6)};
            EXPECT_EQ(titles, cells("序号,姓名,年级,性别,班级"));
            // Row 1 shows the gender, row 2 a score with its decimal, and row 3 its class.
            EXPECT_EQ((QStringList{g->cell(1, 3), g->cell(2, 4), g->cell(3, 6)}), cells("男,85.5,1班"));
            ASSERT_TRUE(d->importButton()->isEnabled());
            QTest::mouseClick(d->importButton(), Qt::LeftButton);
        });
        QTest::mouseClick(w.bigImportStudentsButton(), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        // Traced for the first student: id 1, 张三, 初一, 男, 语文 85.5 stored as 855, 数学 97 stored as
        // 970.
        EXPECT_EQ(studentRows(db), S("1张三初一男/855/970 2李四初一女/855/- 3王五初二男/0/999"));
        EXPECT_EQ(db.scalar(S("select group_concat(stuId||':'||yufen,' ') from teshu")).toString(),
                  S("1:1 3:3"));
        // No message box appeared anywhere in the class or student import.
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(S("\n")).toStdString();
        EXPECT_TRUE(w.studentList()->isVisible());
        EXPECT_EQ(w.studentList()->model()->rowCount(), 3);
        EXPECT_EQ(w.statusBar()->currentMessage(), S("已导入 3 名学生"));
        // The folder of the imported sheets becomes the remembered import folder.
        EXPECT_EQ(w.settings().importFolder, t.program.root());
    }
}

TEST(ImportWindows, CancelInTheTypingWindowChangesNothing) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    Database& db = s.w->store().db();
    const QString before = studentRows(db);
    // Snapshot of the F table's item names, modes and R, to show that cancelling leaves it as it
    // was.
    const QString items = db.scalar(S("select group_concat(FName||FMode||R,' ') from F")).toString();
    const QString file = program.path(S("学生.xlsx"));
    ASSERT_TRUE(writeSheet(
        file, {cells("姓名,年级,性别,语文,备注"), cells("周九,初一,男,90,转学"), cells("吴十,初三,女,80,")}));

    ImportWindows* windows = importWindows(*s.w);
    ImportDialog* d = windows->importDialog();
    ReimportChoiceDialog* choice = windows->choiceDialog();
    // The task has students, so student import first asks whether to reimport or append; reimport
    // is chosen here.
    whenShown(choice, [&] {
        EXPECT_EQ(choice->windowTitle(), S("重新导入还是追加导入"));
        QTest::mouseClick(choice->reimportButton(), Qt::LeftButton);
    });
    whenShown(d, [&] {
        EXPECT_EQ(d->importButton()->text(), S("重新导入"));
        // Escape in the typing window cancels the load: the message list reads 已取消 and the import
        // stays disabled.
        whenShown(d->typesDialog(), [&] { QTest::keyClick(d->typesDialog(), Qt::Key_Escape); });
        s.prompts.fileNames.push_back(file);
        QTest::mouseClick(d->openButton(), Qt::LeftButton);
        EXPECT_EQ(d->messageList()->toPlainText(), S("已取消"));
        EXPECT_FALSE(d->importButton()->isEnabled());
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(s.w->importStudentsButton(), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    // Students, items and teshu are all as before the cancelled import.
    EXPECT_EQ(studentRows(db), before);
    EXPECT_EQ(db.scalar(S("select group_concat(FName||FMode||R,' ') from F")).toString(), items);
    EXPECT_EQ(db.scalarInt(S("select count(*) from teshu")), 0);
}

TEST(ImportWindows, AppendAddsStudentsAfterTheLargestId) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    const QString file = program.path(S("追加.xls"));
    // 张三 already exists, yet append adds the row as a new student; the empty 语文 stays null.
    ASSERT_TRUE(
        writeSheet(file, {cells("姓名,年级,语文"), cells("周九,初一,91"), cells("张三,初一,")}, Format::Xls));
    ImportWindows* windows = importWindows(*s.w);
    ImportDialog* d = windows->importDialog();
    // Return on the chooser takes its default, which the 追加导入 button text then shows to be append.
    whenShown(windows->choiceDialog(), [&] { QTest::keyClick(windows->choiceDialog(), Qt::Key_Return); });
    whenShown(d, [&] {
        EXPECT_EQ(d->importButton()->text(), S("追加导入"));
        s.prompts.fileNames.push_back(file);
        QTest::mouseClick(d->openButton(), Qt::LeftButton);
        // No 性别 column gives a warning only; Return in the window still runs the import.
        EXPECT_EQ(d->messageList()->toPlainText(),
                  S("没有“性别”一项，为免出现男女人数不平衡，建议加入性别。"));
        QTest::keyClick(d, Qt::Key_Return);
    });
    QTest::mouseClick(s.w->importStudentsButton(), Qt::LeftButton);
    Database& db = s.w->store().db();
    // New students take ids after the largest existing one: 7 and 8.
    EXPECT_EQ(db.scalar(S("select group_concat(stuId||姓名||ifnull(性别,'-')||ifnull(语文,'-'),' ') from stu "
                          "where stuId>6"))
                  .toString(),
              S("7周九-910 8张三--"));
    EXPECT_EQ(s.w->studentList()->model()->rowCount(), 7);  // five in school before, two more
}

// Sheets the window refuses: the message box, the red list, no import, nothing stored.
TEST(ImportWindows, RefusedSheetsShowTheirMessages) {
    School school;
    TempDir program;
    Shell s(program.root());
    ASSERT_TRUE(s.w->openTask(school.fx.path()));
    Database& db = s.w->store().db();
    const QString before = studentRows(db);
    const QString notWorkbook = program.path(S("名单.xlsx"));
    {
        // Plain comma-separated text under an .xlsx name, so the workbook reader rejects it.
        QFile f(notWorkbook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("姓名,年级\n张三,初一\n");
    }
    const QString noGradeHeader = QStringLiteral(QHFB_SOURCE_DIR "/tests/data/exchange/libreoffice.xlsx");
    const QString existingGrade =
        S("导入文件中的年级“初一”已存在，不要重复导入。若需改动，退回主界面左下方有相应功能键可手工修改。");
    // Each case names the import kind and mode, the rows written to a fresh sheet or a prepared
    // file, the message box expected (empty for none) and the red message list text.
    const struct Case {
        const char* name;
        ImportDialog::Kind kind;
        StudentImportMode mode;
        std::vector<QStringList> rows;  // empty: the file named in `file`
        QString file;
        QString box;  // the message box, empty for none
        QString red;  // the red list
    } cases[] = {
        {"no grade header",
         ImportDialog::Kind::Students,
         StudentImportMode::Append,
         {},
         noGradeHeader,
         S("所选文件没有“年级”的表头，请仔细检查导入的文件是否正确。"),
         QString()},
        {"unknown grade",
         ImportDialog::Kind::Students,
         StudentImportMode::Reimport,
         {cells("姓名,年级,语文"), cells("王小,初一,90"), cells("张三,高一,80")},
         {},
         S("检查数据至第3行“张三”时，发现年级名称与系统不对应，系统中并没有年级“高一”，请填正确后再导入。"),
         S("检查数据至第3行“张三”时，发现年级名称与系统不对应，系统中并没有年级“高一”，请填正确后再导入。")},
        {"unknown column on append",
         ImportDialog::Kind::Students,
         StudentImportMode::Append,
         {cells("姓名,年级,语文,体重"), cells("王小,初一,90,50")},
         {},
         S("导入表格第“4”列“体重”信息项在原有数据中不存在。"),
         S("导入表格第“4”列“体重”信息项在原有数据中不存在。")},
        {"duplicate items",
         ImportDialog::Kind::Students,
         StudentImportMode::Reimport,
         {cells("姓名,年级,语文,语文"), cells("王小,初一,90,50")},
         {},
         S("excel表格存在重复的信息项\n 第3、4列“语文”重复"),
         S("excel表格存在重复的信息项\n 第3、4列“语文”重复")},
        {"grade the task has",
         ImportDialog::Kind::Classes,
         StudentImportMode::Reimport,
         {cells("年级,班级"), cells("初二,1班"), cells("初一,3班")},
         {},
         QString(),
         existingGrade},
        {"class row without grade",
         ImportDialog::Kind::Classes,
         StudentImportMode::Reimport,
         {cells("年级,班级"), cells("高一,1班"), cells(",2班")},
         {},
         QString(),
         S("第2个班没有填年级，无法导入")},
    };
    ImportDialog* d = importWindows(*s.w)->importDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString file = c.file;
        if (file.isEmpty()) {
            // Each case gets its own sheet, named after the case.
            file = program.path(S(c.name) + S(".xlsx"));
            ASSERT_TRUE(writeSheet(file, c.rows));
        }
        s.prompts.shown.clear();
        d->prepare(c.kind, c.mode);
        d->show();
        s.prompts.fileNames.push_back(file);
        QTest::mouseClick(d->openButton(), Qt::LeftButton);
        // Only some refusals also raise a message box; the class refusals show in red only.
        EXPECT_EQ(s.prompts.shown, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(d->messageList()->toPlainText(), c.red);
        EXPECT_FALSE(d->importButton()->isEnabled());
        QTest::mouseClick(d->importButton(), Qt::LeftButton);  // disabled: nothing happens
        d->close();
    }
    // A file that is no workbook is told by the reader and previews nothing.
    s.prompts.shown.clear();
    d->prepare(ImportDialog::Kind::Students, StudentImportMode::Append);
    // loadSheet skips the open dialog; the reader's refusal shows as a single message box.
    d->loadSheet(notWorkbook);
    EXPECT_EQ(s.prompts.shown.size(), 1);
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_EQ(d->preview()->gridRows(), 2);  // the empty grid: title row and one empty row

    // None of the refused sheets stored anything: the students are unchanged and there are still
    // three classes.
    EXPECT_EQ(studentRows(db), before);
    EXPECT_EQ(db.scalarInt(S("select count(*) from ban")), 3);
}

TEST(ImportWindows, StudentImportIsRefusedBeforeTheWindowOpens) {
    {  // no classes yet
        NewTask t;
        t.s->prompts.shown.clear();
        // Without classes importStudents refuses with a prompt and never shows the window.
        importWindows(*t.s->w)->importStudents();
        EXPECT_EQ(t.s->prompts.shown, QStringList{S("请先导入班级数据")});
        EXPECT_FALSE(importWindows(*t.s->w)->importDialog()->isVisible());
    }
    {  // a class still unnamed: refused, the node selected
        School school;
        // The fixture's store opens the file to rename ban2 and closes it again before the shell
        // opens the task.
        school.fx.store().loadDataFile(school.fx.path());
        school.fx.db().exec(S("update ban set banName='未命名班' where banid=?"), {school.ban2});
        school.fx.store().closeData();
        TempDir program;
        Shell s(program.root());
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        // Node 0 is selected first, so the selection on 未命名班 afterwards comes from the refusal.
        s.w->classTree()->selectNode(0);
        QTest::mouseClick(s.w->importStudentsButton(), Qt::LeftButton);
        EXPECT_EQ(s.prompts.shown, QStringList{S("存在未命名的班级或年级，请先命名")});
        EXPECT_EQ(s.w->classTree()->nodeText(s.w->classTree()->selectedIndex()), S("未命名班"));
    }
    {  // the chooser closed without a choice
        School school;
        TempDir program;
        Shell s(program.root());
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        ImportWindows* windows = importWindows(*s.w);
        bool opened = false;
        whenShown(windows->importDialog(), [&] { opened = true; });
        // Escape closes the chooser without a choice: its mode is Cancelled and the import window
        // never shows.
        whenShown(windows->choiceDialog(), [&] { QTest::keyClick(windows->choiceDialog(), Qt::Key_Escape); });
        QTest::mouseClick(s.w->importStudentsButton(), Qt::LeftButton);
        EXPECT_EQ(windows->choiceDialog()->mode(), StudentImportMode::Cancelled);
        EXPECT_FALSE(opened);
    }
}

TEST(ImportWindows, TypingWindowOffersTheTypesOfChangeableItemsOnly) {
    ItemTypesDialog d;
    // Each ItemTyping gives a name, a type and whether the type may change; only changeable items
    // get the type box.
    std::vector<ItemTyping> items{{S("姓名"), kImportFixed, false},
                                  {S("性别"), kImportGender, false},
                                  {S("语文"), kImportScore, true},
                                  {S("特长"), kImportText, true}};
    d.load(items);
    d.show();
    EXPECT_EQ(typeColumn(&d), S("姓名: 性别: 语文:分数 特长:文字说明"));
    EXPECT_TRUE(d.typeLabel()->text().isEmpty());
    EXPECT_FALSE(d.typeBox()->isVisible());

    // 性别 cannot change type, so its label says 不可改变 and the type box stays hidden.
    d.itemList()->selectRow(1);
    EXPECT_EQ(d.typeLabel()->text(), S("“性别”的类型：不可改变"));
    EXPECT_FALSE(d.typeBox()->isVisible());
    d.itemList()->selectRow(2);
    EXPECT_EQ(d.typeLabel()->text(), S("“语文”的类型："));
    ASSERT_TRUE(d.typeBox()->isVisible());
    EXPECT_EQ(d.typeBox()->currentText(), S("分数"));
    // setSelectedType sets the selected row's type by box index; the existing comments give 0 as
    // 分数 and 1 as 等次.
    d.setSelectedType(1);  // 等次
    d.itemList()->selectRow(3);
    EXPECT_EQ(d.typeBox()->currentText(), S("文字说明"));
    d.setSelectedType(0);  // 分数

    const std::vector<ItemTyping> chosen = d.chosen();
    // chosen() returns every item with its final type: the fixed ones unchanged, 语文 now a level
    // and 特长 now a score.
    EXPECT_EQ((std::vector<int>{chosen[0].type, chosen[1].type, chosen[2].type, chosen[3].type}),
              (std::vector<int>{kImportFixed, kImportGender, kImportLevel, kImportScore}));
}

QMimeData* filesDropped(const QStringList& paths) {
    // Returns a new QMimeData with the paths as local file URLs; the caller owns it.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

// Drops the files on the main window; true when the drag was accepted.
bool drop(MainWindow& w, const QStringList& paths) {
    // The mime data must outlive both events, so it is held for the whole function.
    std::unique_ptr<QMimeData> mime(filesDropped(paths));
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    // As in a real drag, the drop is sent only after the drag enter was accepted.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &dropped);
    return dropped.isAccepted();
}

TEST(ImportWindows, DroppedExcelFileOpensTheImportWithIt) {
    {  // a task without classes: the class import
        NewTask t;
        const QString file = t.program.path(S("班级.XLSX"));
        ASSERT_TRUE(writeClassSheet(file, Format::Xlsx));
        ImportDialog* d = importWindows(*t.s->w)->importDialog();
        // A .txt file is refused already at drag enter.
        EXPECT_FALSE(drop(*t.s->w, {t.program.path(S("说明.txt"))}));
        bool loaded = false;
        whenShown(d, [&] {
            // The file loads after the window appears, so the check waits for the file name to be
            // filled in.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d->fileNameEdit()->text().isEmpty(); }));
            EXPECT_EQ(d->windowTitle(), S("导入Excel班级信息"));
            EXPECT_EQ(d->fileNameEdit()->text(), file);
            loaded = d->importButton()->isEnabled();
            QTest::mouseClick(d->importButton(), Qt::LeftButton);
        });
        // A missing .xls listed first does not stop the existing class sheet from being taken.
        ASSERT_TRUE(drop(*t.s->w, {t.program.path(S("不存在.xls")), file}));
        // Waited for, since the import runs after the drop has returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }));
        EXPECT_EQ(t.s->w->store().db().scalarInt(S("select count(*) from ban")), 3);
    }
    {  // a task with students: the chooser, then the student import
        School school;
        TempDir program;
        Shell s(program.root());
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        const QString file = program.path(S("学生.xls"));
        ASSERT_TRUE(writeSheet(file, {cells("姓名,年级,语文"), cells("周九,初三,91")}, Format::Xls));
        ImportWindows* windows = importWindows(*s.w);
        ImportDialog* d = windows->importDialog();
        bool asked = false;
        whenShown(windows->choiceDialog(), [&] {
            asked = true;
            // The task has students, so the drop first asks reimport or append; append is chosen.
            QTest::mouseClick(windows->choiceDialog()->appendButton(), Qt::LeftButton);
        });
        whenShown(d, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->importButton()->isEnabled(); }));
            EXPECT_EQ(d->windowTitle(), S("导入Excel学生信息"));
            QTest::mouseClick(d->importButton(), Qt::LeftButton);
        });
        ASSERT_TRUE(drop(*s.w, {file}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked; }));
        // The dropped student is added after the drop returns, so the count is polled until it is
        // reached.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return s.w->store().db().scalarInt(S("select count(*) from stu")) == 7; }));
    }
}

TEST(ImportWindows, FolderOfTheLastSheetIsRememberedInTheSettingsFile) {
    School school;
    TempDir program;
    TempDir sheets;
    const QString file = sheets.path(S("学生.xlsx"));
    ASSERT_TRUE(writeSheet(file, {cells("姓名,年级,语文"), cells("周九,初三,91")}));
    {
        Shell s(program.root());
        ASSERT_TRUE(s.w->openTask(school.fx.path()));
        ImportDialog* d = importWindows(*s.w)->importDialog();
        d->prepare(ImportDialog::Kind::Students, StudentImportMode::Append);
        s.prompts.fileNames.push_back(file);
        // openSheet asks for a file, answered by the scripted prompt, then loads it.
        d->openSheet();
        EXPECT_TRUE(d->importButton()->isEnabled());
        // The remembered folder must be in the settings file by the time the shell is gone, since
        // loadIni reads it back below.
        s.w->close();
    }
    Settings settings;
    RecentFiles recent;
    loadIni(iniPathFor(program.root()), program.root(), settings, recent);
    EXPECT_EQ(settings.importFolder, sheets.root());
}

}  // namespace
}  // namespace qhfb::test
