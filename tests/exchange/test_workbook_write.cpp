// Workbooks we write (.xls through our own BIFF8 writer, .xlsx through libxlsxwriter) read back the
// same through our reader, the npm package `xlsx` and LibreOffice.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "exchange/Workbook.h"
#include "exchange/workbook/CompoundFile.h"
#include "exchange/workbook/WorkbookInternal.h"
#include "support/TestSupport.h"
#include "test_workbook_util.h"

using namespace qhfb;

namespace {

using Format = WorkbookBuilder::Format;

// Colours are 0x00BBGGRR with red in the lowest byte, so readers report kPink as FFD9EC.
const quint32 kGrey = 0x00C2C2C2;   // red, green and blue 194
const quint32 kPink = 0x00ECD9FF;   // red 255, green 217, blue 236
const quint32 kGreen = 0x00BBFFBB;  // red 187, green 255, blue 187

// A template-like sheet: a grey id column, Chinese texts, scores with tenths, a coloured range.
WorkbookBuilder sampleBook() {
    WorkbookBuilder b;
    b.setSheetName(QStringLiteral("名单[1]"));
    b.setText(1, 1, QStringLiteral("id(此项不要修改)"));
    b.setText(1, 2, QStringLiteral("姓名"));
    b.setText(1, 3, QStringLiteral("语文"));
    b.setText(1, 4, QStringLiteral("备注"));
    b.setNumber(2, 1, 101);
    b.setText(2, 2, QStringLiteral("张三"));
    b.setNumber(2, 3, 97.5);
    b.setText(2, 4, QStringLiteral("𠀋 \"引号\" <b>&'"));
    b.setNumber(3, 1, 102);
    b.setText(3, 2, QStringLiteral("李四"));
    b.setNumber(3, 3, -3.25);
    b.setText(3, 4, QStringLiteral("先写"));
    b.setText(3, 4, QStringLiteral("后写"));  // the last write of a cell wins
    b.setNumber(4, 1, 103);
    b.setText(4, 2, QStringLiteral("王五"));
    b.setText(4, 3, QString());  // an empty text leaves the cell empty
    // setFill takes first row, first column, last row, last column. Here that means column 1 of
    // rows 1–4 grey, rows 2–3 by columns 3–4 pink, and cell (5, 5) green.
    b.setFill(1, 1, 4, 1, kGrey);
    b.setFill(2, 3, 3, 4, kPink);
    b.setFill(5, 5, 5, 5, kGreen);  // a coloured cell without a value
    return b;
}

// Expects 4 × 4 although (5, 5) carries a fill, so a fill without a value must not count toward
// the row and column counts. (4, 3), set to an empty text, must read back as empty.
void expectSample(const SheetData& s) {
    EXPECT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.columnCount(), 4);
    EXPECT_EQ(s.text(1, 1), QStringLiteral("id(此项不要修改)"));
    EXPECT_EQ(s.text(2, 1), u"101");
    EXPECT_EQ(s.text(2, 3), u"97.5");
    EXPECT_EQ(s.text(2, 4), QStringLiteral("𠀋 \"引号\" <b>&'"));
    EXPECT_EQ(s.text(3, 3), u"-3.25");
    EXPECT_EQ(s.text(3, 4), u"后写");
    EXPECT_EQ(s.text(4, 2), u"王五");
    EXPECT_TRUE(s.isEmpty(4, 3));
    EXPECT_TRUE(s.isEmpty(5, 5));
}

// Returns the first reason found, checking node and `xlsx` before LibreOffice; it is empty only
// when both tools are usable.
QString skipReason() {
    QString why = test::sheetJsUnavailable();
    if (why.isEmpty()) why = test::libreOfficeUnavailable();
    return why;
}

}  // namespace

TEST(WorkbookWrite, BothFormatsReadBackThroughOurReader) {
    test::TempDir dir;
    for (Format f : {Format::Xls, Format::Xlsx}) {
        const QString path = dir.path(f == Format::Xls ? "sample.xls" : "sample.xlsx");
        QString error;
        ASSERT_TRUE(sampleBook().save(path, f, &error)) << error.toStdString();
        // Saving again over the file replaces it whole.
        ASSERT_TRUE(sampleBook().save(path, f, &error)) << error.toStdString();
        // After a successful save, no path + ".part" file may remain.
        EXPECT_FALSE(QFileInfo::exists(path + ".part"));
        const SheetReadResult r = readFirstSheet(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        expectSample(r.sheet);
    }
}

TEST(WorkbookWrite, IndependentReadersSeeTheSameTextsNumbersAndColours) {
    if (const QString why = skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    test::TempDir dir;
    for (Format f : {Format::Xls, Format::Xlsx}) {
        const QString path = dir.path(f == Format::Xls ? "sample.xls" : "sample.xlsx");
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(sampleBook().save(path, f));

        // The npm package `xlsx`: [row, col, type, value, fill].
        const QJsonArray cells = QJsonDocument::fromJson(test::readWithSheetJs(path)).array();
        // Keyed "row,col", so the lookups below go by position rather than by the order SheetJS
        // lists cells.
        QHash<QString, QJsonArray> at;
        for (const QJsonValue& v : cells) {
            const QJsonArray c = v.toArray();
            at.insert(QStringLiteral("%1,%2").arg(c[0].toInt()).arg(c[1].toInt()), c);
        }
        ASSERT_TRUE(at.contains("2,3")) << test::readWithSheetJs(path).toStdString();
        EXPECT_EQ(at["1,1"][3].toString(), QStringLiteral("id(此项不要修改)"));
        EXPECT_EQ(at["2,1"][2].toString(), u"n");
        EXPECT_EQ(at["2,1"][3].toDouble(), 101);
        EXPECT_EQ(at["2,3"][3].toDouble(), 97.5);
        EXPECT_EQ(at["3,3"][3].toDouble(), -3.25);
        EXPECT_EQ(at["2,4"][3].toString(), QStringLiteral("𠀋 \"引号\" <b>&'"));
        EXPECT_EQ(at["3,4"][3].toString(), u"后写");
        // Index 4 is the fill as RRGGBB, reordered from the builder's 0x00BBGGRR.
        EXPECT_EQ(at["1,1"][4].toString(), u"C2C2C2");
        EXPECT_EQ(at["4,1"][4].toString(), u"C2C2C2");
        EXPECT_EQ(at["3,4"][4].toString(), u"FFD9EC");
        EXPECT_EQ(at["5,5"][4].toString(), u"BBFFBB");
        // Cell (4, 3) must be absent or hold a null value, since its text was empty.
        EXPECT_FALSE(at.contains("4,3") && !at["4,3"][3].isNull());

        // LibreOffice, converting to UTF-8 CSV.
        const QString csv = test::readWithLibreOffice(path, dir.root());
        // Takes the first four CSV lines. The fourth cell is quoted with its inner quotes doubled,
        // and the trailing ",," stands for row 4's empty third and fourth cells.
        EXPECT_EQ(csv.section(u'\n', 0, 3).toStdString(),
                  QStringLiteral("id(此项不要修改),姓名,语文,备注\n"
                                 "101,张三,97.5,\"𠀋 \"\"引号\"\" <b>&'\"\n"
                                 "102,李四,-3.25,后写\n"
                                 "103,王五,,")
                      .toStdString());
    }
}

TEST(WorkbookWrite, LongSharedStringTablesCrossRecordBoundaries) {
    // Thousands of texts and one longer than a BIFF record force CONTINUE records, splitting a text's
    // characters (and testing that a surrogate pair is never split) across records.
    WorkbookBuilder b;
    // 8003 UTF-16 units: 8000 copies of 长, then the emoji's two units and 尾.
    const QString longText = QString(QStringLiteral("长")).repeated(8000) + QStringLiteral("😀尾");
    std::vector<QString> texts;
    for (int r = 1; r <= 3000; ++r) {
        // For example, r = 1 gives 学生00001号😀: the number is padded to five digits, and every text
        // ends in a surrogate pair.
        texts.push_back(QStringLiteral("学生%1号😀").arg(r, 5, 10, QLatin1Char('0')));
        b.setText(r, 1, texts.back());
        b.setNumber(r, 2, r / 10.0);
    }
    b.setText(1, 3, longText);
    test::TempDir dir;
    const QString path = dir.path("long.xls");
    ASSERT_TRUE(b.save(path, Format::Xls));
    const SheetReadResult r = readFirstSheet(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.sheet.rowCount(), 3000);
    for (int row = 1; row <= 3000; ++row) {
        ASSERT_EQ(r.sheet.text(row, 1), texts[size_t(row - 1)]) << row;
        ASSERT_EQ(r.sheet.text(row, 2), workbook::numberText(row / 10.0));
    }
    EXPECT_EQ(r.sheet.text(1, 3), longText);

    if (const QString why = test::sheetJsUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QJsonArray cells = QJsonDocument::fromJson(test::readWithSheetJs(path)).array();
    // 3000 rows of two cells plus the long text make 6001. In row order the long text at (1, 3) is
    // index 2, and the last two are (3000, 1) and (3000, 2) = 300.
    ASSERT_EQ(cells.size(), 6001);
    EXPECT_EQ(cells[2][3].toString(), longText);
    EXPECT_EQ(cells[6000][3].toDouble(), 300);
    EXPECT_EQ(cells[5999][3].toString(), texts.back());
}

TEST(WorkbookWrite, CompoundFileStreamsOfEverySizeReadBack) {
    // Short streams are padded past the mini-stream cut-off; large ones need DIFAT sectors.
    for (qsizetype size : {qsizetype(0), qsizetype(100), qsizetype(4095), qsizetype(4096), qsizetype(70000),
                           qsizetype(8 * 1024 * 1024)}) {
        // 4095 and 4096 sit on either side of 4096, and 0 checks an empty stream. The byte pattern
        // keeps the contents varied, so a misplaced sector compares unequal.
        QByteArray stream(size, '\0');
        for (qsizetype i = 0; i < size; ++i) stream[i] = char(i * 7 + i / 251);
        const QByteArray file = workbook::writeCompoundFile(QStringLiteral("Workbook"), stream);
        const workbook::CompoundStream back =
            workbook::readCompoundStream(file, QStringLiteral("Workbook"), QStringLiteral("Book"));
        ASSERT_TRUE(back.ok) << size << back.error.toStdString();
        EXPECT_FALSE(back.inMiniStream);
        // The stream read back may be padded, so only its first `size` bytes are compared. Even
        // size 0 must come back outside the mini stream with at least 4096 bytes.
        EXPECT_EQ(back.data.left(size), stream) << size;
        EXPECT_GE(back.data.size(), 4096);
    }
}

TEST(WorkbookWrite, CellsBeyondTheFormatAreRefused) {
    test::TempDir dir;
    WorkbookBuilder b;
    b.setText(1, 1, QStringLiteral("姓名"));
    b.setNumber(65537, 1, 1);  // past the last row of an .xls sheet, fine in .xlsx
    QString error;
    EXPECT_FALSE(b.save(dir.path("big.xls"), Format::Xls, &error));
    // A refused .xls leaves no file at that path, and the same message is expected below for a
    // missing folder in either format.
    EXPECT_EQ(error, QStringLiteral("无法保存EXCEL文件。"));
    EXPECT_FALSE(QFileInfo::exists(dir.path("big.xls")));
    ASSERT_TRUE(b.save(dir.path("big.xlsx"), Format::Xlsx, &error));
    EXPECT_EQ(readFirstSheet(dir.path("big.xlsx")).sheet.text(65537, 1), u"1");
    EXPECT_FALSE(b.save(dir.path("no/such/folder/x.xls"), Format::Xls, &error));
    EXPECT_FALSE(b.save(dir.path("no/such/folder/x.xlsx"), Format::Xlsx, &error));
    EXPECT_EQ(error, QStringLiteral("无法保存EXCEL文件。"));
}

TEST(WorkbookWrite, ManyColoursShareThePalette) {
    // More distinct colours than palette slots: the first ones are exact, all cells keep a fill.
    WorkbookBuilder b;
    for (int i = 0; i < 70; ++i) {
        b.setNumber(i + 1, 1, i);
        // Colour i is 0x00102030 + i × 0x00030201: red 0x30 + i, green 0x20 + 2i, blue 0x10 + 3i.
        // No byte carries over, so all 70 colours are distinct.
        b.setFill(i + 1, 1, i + 1, 1, quint32(0x00102030 + i * 0x00030201));
    }
    test::TempDir dir;
    const QString path = dir.path("colours.xls");
    ASSERT_TRUE(b.save(path, Format::Xls));
    ASSERT_TRUE(readFirstSheet(path).ok);
    if (const QString why = test::sheetJsUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QJsonArray cells = QJsonDocument::fromJson(test::readWithSheetJs(path)).array();
    ASSERT_EQ(cells.size(), 70);
    for (int i = 0; i < 70; ++i) {
        const quint32 bgr = quint32(0x00102030 + i * 0x00030201);
        // Reorders the low, middle and high bytes into RRGGBB; i = 0 gives 302010 and i = 1 gives
        // 312213.
        const QString rgb = QStringLiteral("%1%2%3")
                                .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                .toUpper();
        // Every cell must still carry a fill. Only the first 54 colours are compared exactly.
        ASSERT_EQ(cells[i].toArray().size(), 5) << i;
        if (i < 54) {
            EXPECT_EQ(cells[i][4].toString(), rgb) << i;
        }
    }
}

TEST(WorkbookWrite, SheetNamesAreMadeValidAndUnique) {
    const QString thirtyOne = QString(31, u'长');
    struct Case {
        QStringList names, expected;
    };
    const Case cases[] = {
        {{"初一 1班", "初一 2班"}, {"初一 1班", "初一 2班"}},
        {{"a[1]:b*c?d/e\\f", "'引号'"}, {"a_1__b_c_d_e_f", "引号"}},
        {{"初一 1班", "初一 1班", "初一 1班"}, {"初一 1班", "初一 1班 (2)", "初一 1班 (3)"}},
        {{"Class", "CLASS"}, {"Class", "CLASS (2)"}},  // Excel compares names case-blind
        {{thirtyOne + "尾", thirtyOne}, {thirtyOne, thirtyOne.left(27) + " (2)"}},
        {{QString(30, u'x') + "😀"}, {QString(30, u'x')}},  // a surrogate pair is never cut in two
        {{"", "'"}, {"Sheet1", "Sheet1 (2)"}},
        {{"history"}, {"history_"}},  // a name Excel keeps for itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(workbookSheetNames(c.names), c.expected) << c.names.join('|').toStdString();
}

TEST(WorkbookWrite, SeveralSheetsReadBackInOrderWithTheirWidths) {
    // Three sheets: two with the same name, one coloured, one empty; texts shared between sheets.
    std::vector<WorkbookBuilder> books(3);
    books[0].setSheetName(QStringLiteral("初一 1班"));
    books[0].setText(1, 1, QStringLiteral("姓名"));
    books[0].setText(1, 2, QStringLiteral("语文"));
    books[0].setText(2, 1, QStringLiteral("张三"));
    books[0].setNumber(2, 2, 97.5);
    books[0].setColumnWidth(1, 12);
    books[0].setColumnWidth(2, 6);
    books[1].setSheetName(QStringLiteral("初一 1班"));
    books[1].setText(1, 1, QStringLiteral("姓名"));
    books[1].setText(2, 1, QStringLiteral("李四"));
    books[1].setFill(2, 1, 2, 1, kPink);
    books[1].setColumnWidth(1, 20);
    books[2].setSheetName(QStringLiteral("空"));
    // Pointers into `books`, which must not be resized while `sheets` is in use.
    std::vector<const WorkbookBuilder*> sheets;
    for (const WorkbookBuilder& b : books) sheets.push_back(&b);

    test::TempDir dir;
    QStringList paths;
    for (Format f : {Format::Xls, Format::Xlsx}) {
        // Base names differ (several and several2) because readSheetsWithLibreOffice matches each
        // file's CSVs by base name.
        const QString path = dir.path(f == Format::Xls ? "several.xls" : "several2.xlsx");
        QString error;
        ASSERT_TRUE(saveWorkbook(path, f, sheets, &error)) << error.toStdString();
        const SheetReadResult first = readFirstSheet(path);
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        EXPECT_EQ(first.sheet.text(2, 1), u"张三");
        paths << path;
    }
    if (const QString why = skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QJsonArray book = test::readBookWithSheetJs(path);
        ASSERT_EQ(book.size(), 3);
        EXPECT_EQ(book[0]["name"].toString(), u"初一 1班");
        EXPECT_EQ(book[1]["name"].toString(), u"初一 1班 (2)");
        EXPECT_EQ(book[2]["name"].toString(), u"空");
        // readBookWithSheetJs gives every cell as text, so the number 97.5 appears as "97.5".
        EXPECT_EQ(QJsonDocument(book[0]["cells"].toArray()).toJson(QJsonDocument::Compact),
                  QStringLiteral("[[1,1,\"姓名\"],[1,2,\"语文\"],[2,1,\"张三\"],[2,2,\"97.5\"]]").toUtf8());
        EXPECT_EQ(QJsonDocument(book[1]["cells"].toArray()).toJson(QJsonDocument::Compact),
                  QStringLiteral("[[1,1,\"姓名\"],[2,1,\"李四\"]]").toUtf8());
        EXPECT_TRUE(book[2]["cells"].toArray().isEmpty());
        const QJsonArray widths0 = book[0]["widths"].toArray(), widths1 = book[1]["widths"].toArray();
        ASSERT_GE(widths0.size(), 2);
        ASSERT_GE(widths1.size(), 1);
        // Widths are accepted within one character of what setColumnWidth was given.
        EXPECT_NEAR(widths0[0].toDouble(), 12, 1);
        EXPECT_NEAR(widths0[1].toDouble(), 6, 1);
        EXPECT_NEAR(widths1[0].toDouble(), 20, 1);
    }
    // One LibreOffice run reads both files. Each map is keyed by sheet name, and the empty sheet
    // must yield a blank CSV.
    const auto sheetsRead = test::readSheetsWithLibreOffice(paths, dir.root());
    for (const auto& read : sheetsRead) {
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read.at(QStringLiteral("初一 1班")).trimmed(), QStringLiteral("姓名,语文\n张三,97.5"));
        EXPECT_EQ(read.at(QStringLiteral("初一 1班 (2)")).trimmed(), QStringLiteral("姓名\n李四"));
        EXPECT_TRUE(read.at(QStringLiteral("空")).trimmed().isEmpty());
    }
}
