// Writes the seed corpora of the fuzz targets into DIR/<target>/: the workbooks of tests/data and the
// workbooks the exchange tests build (as files, as packed parts and as BIFF streams), the same sheets
// as text, and task files (the sample task, a new one, and the statements that build one).
//
//   fuzz_seeds SOURCE_DIR OUT_DIR
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include "FuzzSupport.h"
#include "FuzzTask.h"
#include "exchange/BatchModify.h"
#include "exchange/PresetSheets.h"
#include "exchange/workbook/CompoundFile.h"
#include "support/SheetTestSupport.h"
#include "taskstore/Schema.h"
#include "taskstore/TaskFile.h"

using namespace qhfb;

namespace {

// outDir is set by main before any put. written counts only files fully written and decides the
// exit code.
QString outDir;
int written = 0;

// The folder is created on every call. A failed open or short write is skipped without a message
// and is not counted.
void put(const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(outDir + u'/' + target);
    QFile f(outDir + u'/' + target + u'/' + name);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) ++written;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parts of an .xlsx as one "XLSX\n@@ name\n..." input.
QByteArray partsOf(const QString& path) {
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!zip) return {};
    QByteArray out("XLSX\n");
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(zip, zip_uint64_t(i), 0);
        zip_stat_t st;
        if (!name || zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0) continue;
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!f) continue;
        // The buffer is sized from the entry's stat, so each part keeps its uncompressed length.
        QByteArray content(qsizetype(st.size), '\0');
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        // Pictures, themes and printer settings tell the reader nothing.
        if (!QByteArray(name).endsWith(".xml") && !QByteArray(name).endsWith(".rels")) continue;
        if (QByteArray(name).contains("theme")) continue;
        // Each part is followed by a line feed, which writeXlsxParts drops when it splits on "\n@@
        // ". Only the last part keeps an extra trailing line feed.
        out += "@@ " + QByteArray(name) + '\n' + content + '\n';
    }
    // The archive was opened read-only, so it is discarded rather than closed.
    zip_discard(zip);
    return out;
}

// Tab-separated cells and line-feed rows, read from row and column 1, which is the SheetText form
// that sheetFromText parses back.
QByteArray textOf(const SheetData& sheet) {
    QByteArray out;
    for (int r = 1; r <= sheet.rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= sheet.columnCount(); ++c) cells << sheet.text(r, c);
        out += cells.join(u'\t').toUtf8() + '\n';
    }
    return out;
}

// A workbook for every target that reads workbooks: the file, its parts or stream, and its sheet as text.
void putWorkbook(const QString& name, const QString& xlsxPath, const QString& xlsPath,
                 const QStringList& importTargets) {
    ScriptedPrompts prompts;
    if (!xlsxPath.isEmpty()) {
        const QByteArray file = readAll(xlsxPath);
        put(QStringLiteral("fuzz_xlsx"), name + QStringLiteral(".xlsx"), file);
        put(QStringLiteral("fuzz_xlsx"), name + QStringLiteral(".parts"), partsOf(xlsxPath));
        for (const QString& t : importTargets) put(t, name + QStringLiteral(".xlsx"), file);
    }
    if (!xlsPath.isEmpty()) {
        const QByteArray file = readAll(xlsPath);
        put(QStringLiteral("fuzz_xls"), name + QStringLiteral(".xls"), file);
        // Pulls the workbook stream out of the compound file. Prefixed with "BIFF\n", it becomes a
        // BiffStream seed that writeWorkbook wraps back into a compound file.
        const workbook::CompoundStream s =
            workbook::readCompoundStream(file, QStringLiteral("Workbook"), QStringLiteral("Book"));
        if (s.ok) put(QStringLiteral("fuzz_xls"), name + QStringLiteral(".biff"), "BIFF\n" + s.data);
        for (const QString& t : importTargets) put(t, name + QStringLiteral(".xls"), file);
    }
    // Reads the .xlsx when there is one, otherwise the .xls. Text seeds go only to the import
    // targets, never to fuzz_xlsx or fuzz_xls.
    const SheetReadResult read = readFirstSheet(xlsxPath.isEmpty() ? xlsPath : xlsxPath);
    if (read.ok)
        for (const QString& t : importTargets) put(t, name + QStringLiteral(".txt"), textOf(read.sheet));
}

// Saves the built workbook in both formats into the scratch folder, so it yields the same seed set
// as a fixture file.
void putBuilt(const QString& name, const WorkbookBuilder& book, const QStringList& importTargets) {
    const QString xlsx = fuzz::scratchPath(name + QStringLiteral(".xlsx"));
    const QString xls = fuzz::scratchPath(name + QStringLiteral(".xls"));
    book.save(xlsx, WorkbookBuilder::Format::Xlsx);
    book.save(xls, WorkbookBuilder::Format::Xls);
    putWorkbook(name, xlsx, xls, importTargets);
}

}  // namespace

// Exits with 2 on wrong arguments and with 1 when no seed was written.
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fuzz_seeds SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    outDir = QString::fromLocal8Bit(argv[2]);
    const QString student = QStringLiteral("fuzz_student_import"), preset = QStringLiteral("fuzz_preset_import"),
                  batch = QStringLiteral("fuzz_batch_import");
    const QStringList imports{student, preset, batch};

    // The fixtures of the exchange tests.
    const QDir data(source + QStringLiteral("/tests/data/exchange"));
    // The "-x" and "-b" suffixes keep an .xlsx and an .xls fixture with the same base name from
    // overwriting each other's seeds.
    for (const QString& f : data.entryList({QStringLiteral("*.xlsx")}, QDir::Files))
        putWorkbook(QFileInfo(f).completeBaseName() + QStringLiteral("-x"), data.filePath(f), {}, imports);
    for (const QString& f : data.entryList({QStringLiteral("*.xls")}, QDir::Files))
        putWorkbook(QFileInfo(f).completeBaseName() + QStringLiteral("-b"), {}, data.filePath(f), imports);

    // The sheets the exchange tests build, and the sheets the exports write from the sample task.
    putBuilt(QStringLiteral("student-sheet"), test::sampleStudentSheet(), {student, batch});
    putBuilt(QStringLiteral("class-sheet"), test::sampleClassSheet(), {student});
    Database& db = fuzz::sampleTask().db();
    // Preset exports of kinds 1, 2, 3, 4 and 6, written from the sample task's database.
    for (int k : {1, 2, 3, 4, 6})
        putBuilt(QStringLiteral("preset-%1").arg(k), buildPresetExport(db, PresetKind(k)), {preset});
    // A hand-written text sheet for the preset target, with a header row and three students with
    // target classes.
    put(preset, QStringLiteral("move.txt"), "年级\t姓名\t目标班\n初一\t张三\t2班\n初一\t李四\t1班\n初二\t王五\t1班\n");
    putBuilt(QStringLiteral("template"), buildTemplate(db, templateEntries(db)), {batch});
    // A filled template in text form, carrying a non-numeric score, an unknown class, a
    // non-numeric id, a blank name and a short row, so the batch checks meet their error paths.
    put(batch, QStringLiteral("template-changed.txt"),
        "id(此项不要修改)\t年级\t姓名\t语文\t班级\n1\t初一\t张三\t85.25\t2班\n2\t初二\t李四\tabc\t1班\n"
        "3\t初一\t李四\t\t9班\n12a\t初一\t\t\t\n0\t初一\n");

    // Task files: the sample task as it lies closed, a new task, and the statements that build one.
    const QString task = fuzz::sampleTask().path();
    // Closed before reading, so the seed is the file in its closed state. Nothing later in main
    // uses the sample task's database.
    fuzz::sampleTask().store().closeData();
    put(QStringLiteral("fuzz_taskfile"), QStringLiteral("sample.qhfb"), readAll(task));
    // A second store rooted in the scratch folder makes a brand-new task file, which is closed
    // before it is read as a seed.
    TaskStore fresh(fuzz::scratchPath(QString()));
    const NewFileResult made = fresh.newDataFile(fuzz::scratchPath(QStringLiteral("new")));
    fresh.closeData();
    if (made.ok) put(QStringLiteral("fuzz_taskfile"), QStringLiteral("new.qhfb"), readAll(made.path));
    // Statements joined by ";\n" with a final ";". The taskfile target runs such text one
    // statement at a time.
    QByteArray sql = schema::newTaskStatements().join(QStringLiteral(";\n")).toUtf8() + ";\n";
    sql += schema::studentTableStatement({{QStringLiteral("性别"), 1, 1}, {QStringLiteral("语文"), 2, 2},
                                          {QStringLiteral("等次"), 3, 3}, {QStringLiteral("备注"), 3, 9999}})
               .toUtf8() +
           ";\n";
    // Rows for the tables the statements above create, including nulls and a duplicate name, so a
    // built database is not empty.
    sql += "insert into ji values(1,'初一');\ninsert into ban values(1,1,'1班',0);\n"
           "insert into ban values(2,1,'2班',40);\n"
           "insert into F values(1,'姓名',0,0),(2,'年级',0,0),(3,'性别',1,1),(4,'语文',2,2),(5,'等次',3,3),"
           "(6,'备注',3,9999);\n"
           "insert into stu values(1,'张三','初一','男',855,'A','',1,0,1),(2,'李四','初一','女',900,'B',null,2,"
           "null,2),(3,'李四','初一','男',null,null,'x',0,1,null);\n"
           "insert into teshu values(1,1,0,0,0),(2,0,1,0,1),(3,0,0,1,0);\n"
           "insert into tong(z,tong,butong) values(1,1,0),(1,2,0),(2,0,2),(2,0,3);\n";
    put(QStringLiteral("fuzz_taskfile"), QStringLiteral("schema.sql"), sql);
    printf("fuzz_seeds: %d seeds in %s\n", written, argv[2]);
    // Succeeds when at least one seed reached the disk.
    return written > 0 ? 0 : 1;
}
