// Reading the first worksheet of .xls and .xlsx workbooks written by other programs, and refusing
// files that are not readable workbooks.

#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <functional>
#include <utility>
#include <vector>

#include "exchange/Workbook.h"
#include "exchange/workbook/CompoundFile.h"
#include "exchange/workbook/WorkbookInternal.h"
#include "support/TestSupport.h"
#include "test_workbook_util.h"

using namespace qhfb;

namespace {

// Joins the compile-time source directory with the fixture name, so fixtures are read from the
// source tree wherever the test binary runs.
QString fixture(const char* name) {
    return QStringLiteral(QHFB_SOURCE_DIR "/tests/data/exchange/") + QString::fromUtf8(name);
}

// Lists the sheet named 名单 first although its sheetId is 2 and its relationship is rId7, so a
// reader that takes the first sheet by sheetId or by relationship id gets the wrong part.
const char kWorkbookXml[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="名单" sheetId="2" r:id="rId7"/><sheet name="Other" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// rId7 points at an absolute part path and the shared strings sit under a name other than the
// usual one, so both can only be found by following these relationships.
const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/first.xml"/><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>)";
const char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// Holds three strings: index 0 is plain, index 1 is two rich-text runs plus a phonetic run, and
// index 2 is empty; the tests expect index 1 to read "张三 " with its trailing space kept and the
// phonetic text left out.
const char kSharedStrings[] =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>姓名</t></si><si><r><t>张</t></r><r><rPr><b/></rPr><t xml:space="preserve">三 </t></r><rPh><t>ZS</t></rPh></si><si><t></t></si></sst>)";

// A hand-made package whose first sheet (by workbook order, not by file name) holds every kind of cell.
std::vector<std::pair<QString, QByteArray>> handMadePackage(const QByteArray& sheetData) {
    // sheet1.xml holds 999 in A1, while the sheet the workbook lists first is first.xml; a reader
    // that chose by file name would show 999 where 姓名 is expected.
    return {{"_rels/.rels", kPackageRels},
            {"xl/workbook.xml", kWorkbookXml},
            {"xl/_rels/workbook.xml.rels", kWorkbookRels},
            {"xl/strings.xml", kSharedStrings},
            {"xl/worksheets/sheet1.xml",
             "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>999</v></c></row>"
             "</sheetData></worksheet>"},
            {"xl/worksheets/first.xml",
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                 sheetData + "</sheetData></worksheet>"}};
}

}  // namespace

// Each fixture holds the same leading cells, so one set of checks serves them all, and extra
// checks depend on the fixture's size.
TEST(WorkbookRead, FixturesFromOtherProgramsReadAsAPersonSeesThem) {
    struct Case {
        const char* file;
        int rows, cols;
    };
    const Case cases[] = {{"libreoffice.xls", 5, 3},        {"libreoffice.xlsx", 5, 3},
                          {"sheetjs-ministream.xls", 3, 2}, {"sheetjs-strcells.xlsx", 3, 2},
                          {"sheetjs-emptytext.xls", 3, 3},  {"sheetjs-emptylabel.xls", 3, 3}};
    for (const Case& c : cases) {
        // Labels every failure inside this iteration with the fixture's name, since all cases
        // share the same assertions.
        SCOPED_TRACE(c.file);
        const SheetReadResult r = readFirstSheet(fixture(c.file));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheet.rowCount(), c.rows);
        EXPECT_EQ(r.sheet.columnCount(), c.cols);
        EXPECT_EQ(r.sheet.text(1, 1), u"姓名");
        EXPECT_EQ(r.sheet.text(1, 2), u"语文");
        EXPECT_EQ(r.sheet.text(2, 1), u"张三");
        EXPECT_EQ(r.sheet.text(2, 2), u"97.5");
        EXPECT_EQ(r.sheet.text(3, 2), u"101");
        EXPECT_FALSE(r.sheet.isEmpty(3, 2));
        EXPECT_TRUE(r.sheet.isEmpty(4, 1));
        // The row just past rowCount must read as empty and not fail, so reading beyond the last
        // row is allowed.
        EXPECT_TRUE(r.sheet.isEmpty(c.rows + 1, 1));
        // Only the two sheetjs-empty* fixtures are 3 by 3; their C2 holds zero-length text that
        // must count as empty.
        if (c.rows == 3 && c.cols == 3) {  // zero-length text cells read as empty
            EXPECT_TRUE(r.sheet.isEmpty(2, 3));
            EXPECT_EQ(r.sheet.text(3, 3), u"二班");
        }
        // Only the two libreoffice fixtures have five rows.
        if (c.rows == 5) {
            EXPECT_EQ(r.sheet.text(2, 3), u"一班");
            EXPECT_EQ(r.sheet.text(5, 2), u"-3.25");
            EXPECT_TRUE(r.sheet.isEmpty(5, 3));
        }
    }
}

TEST(WorkbookRead, XlsxCellKindsGiveTheirShownText) {
    test::TempDir dir;
    const QString path = dir.path("kinds.xlsx");
    // Rows 1 to 3 cover shared, inline, plain-string, numeric, boolean, formula and error cells;
    // C2's 0.30000000000000004 must read as 0.3 and D2's 1E2 as 100.
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>内联</t></is></c><c r=\"D1\" t=\"str\"><v>无公式</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>101</v></c><c r=\"B2\"><v>97.5</v></c><c "
        "r=\"C2\"><v>0.30000000000000004</v></c>"
        "<c r=\"D2\"><v>1E2</v></c><c r=\"E2\" t=\"n\"><v>-0.25</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c>"
        "<c r=\"C3\"><f>A2*2</f><v>202</v></c><c r=\"D3\" t=\"str\"><f>A1&amp;\"\"</f><v>姓名</v></c>"
        "<c r=\"E3\" t=\"e\"><v>#N/A</v></c></row>"
        // Cells without references follow their neighbours; empty strings and styled blanks stay empty.
        "<row><c><v>7</v></c><c t=\"s\"><v>2</v></c><c s=\"3\"/><c><v>8</v></c></row>"
        "<row r=\"9\"><c r=\"AA9\" t=\"inlineStr\"><is><r><t>富</t></r><r><t>文本</t></r></is></c></row>";
    // The package routes the first sheet to first.xml, so these rows are what the reader must
    // find.
    test::writeZip(path, handMadePackage(rows));
    const SheetReadResult r = readFirstSheet(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // In row 4 (the row with no r after row 3), A4 is 7, B4 uses shared string 2, which is empty,
    // C4 is a styled blank, and D4 is 8; AA9 is column 27 because A to Z are 1 to 26.
    const std::vector<std::tuple<int, int, const char16_t*>> expected = {
        {1, 1, u"姓名"},  {1, 2, u"张三 "},  {1, 3, u"内联"}, {1, 4, u"无公式"}, {2, 1, u"101"},
        {2, 2, u"97.5"},  {2, 3, u"0.3"},    {2, 4, u"100"},  {2, 5, u"-0.25"},  {3, 1, u"TRUE"},
        {3, 2, u"FALSE"}, {3, 3, u"202"},    {3, 4, u"姓名"}, {3, 5, u"#N/A"},   {4, 1, u"7"},
        {4, 4, u"8"},     {9, 27, u"富文本"}};
    for (const auto& [row, col, text] : expected)
        EXPECT_EQ(r.sheet.text(row, col), QString::fromUtf16(text)) << row << "," << col;
    EXPECT_TRUE(r.sheet.isEmpty(4, 2));
    EXPECT_TRUE(r.sheet.isEmpty(4, 3));
    // Row 9 and column AA set the bounds; the empty B4 and C4 do not count as filled cells.
    EXPECT_EQ(r.sheet.rowCount(), 9);
    EXPECT_EQ(r.sheet.columnCount(), 27);
}

// Pins the text a General cell shows: -0.0 gives 0, 0.1+0.2 gives 0.3, twelve digits stay whole,
// and 1e20 switches to exponent form.
TEST(WorkbookRead, NumberTextIsWhatAGeneralCellShows) {
    const std::vector<std::pair<double, const char*>> cases = {{101, "101"},
                                                               {97.5, "97.5"},
                                                               {-3.25, "-3.25"},
                                                               {0, "0"},
                                                               {-0.0, "0"},
                                                               {0.1 + 0.2, "0.3"},
                                                               {123456789012, "123456789012"},
                                                               {1e20, "1e+20"},
                                                               {85.25, "85.25"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(workbook::numberText(value), QString(text)) << value;
}

TEST(WorkbookRead, DateFormattedCellsReadAsDatesInBothFormats) {
    // The same dates, stored in both formats, must give the same text.
    for (const char* name : {"sheetjs-dates.xlsx", "sheetjs-dates.xls"}) {
        const SheetReadResult r = readFirstSheet(fixture(name));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheet.text(1, 1), u"2024-09-01 12:00:00") << name;
        EXPECT_EQ(r.sheet.text(1, 2), u"2010-05-01") << name;
        EXPECT_EQ(r.sheet.text(1, 3), u"18:00:00") << name;
        EXPECT_EQ(r.sheet.text(1, 4), u"2024-09-01") << name;
        EXPECT_EQ(r.sheet.text(1, 5), u"0.5") << name;  // a percentage is no date
    }
    using workbook::DateKind;
    // Ids 14, 20 and 22 are decided by the id alone with an empty code; id 164 is decided by its
    // code, where quoted text like "day" and bracketed parts like [Red] do not make a date, but
    // [h] and a bracketed prefix before yyyy still do.
    const std::vector<std::tuple<int, const char*, DateKind>> kinds = {
        {0, "", DateKind::None},
        {14, "", DateKind::Date},
        {22, "", DateKind::DateTime},
        {20, "", DateKind::Time},
        {164, "General", DateKind::None},
        {164, "0.0_);[Red](0.0)", DateKind::None},
        {164, "yyyy\"年\"m\"月\"", DateKind::Date},
        {164, "\"day\" 0", DateKind::None},
        {164, "[h]:mm", DateKind::Time},
        {164, "[$-804]yyyy/m/d hh:mm", DateKind::DateTime},
    };
    for (const auto& [id, code, kind] : kinds)
        EXPECT_EQ(workbook::dateKindOf(id, QString::fromUtf8(code)), kind) << id << " " << code;
    // Serial 59 gives 28 February and 61 gives 1 March, so 60 stands for the missing leap day;
    // 45536.99999999 rounds up to the next midnight; a negative serial keeps its plain number
    // text.
    const std::vector<std::tuple<double, DateKind, bool, const char*>> texts = {
        {59, DateKind::Date, false, "1900-02-28"},  // before the 29 February 1900 that never was
        {61, DateKind::Date, false, "1900-03-01"},
        {0, DateKind::Date, true, "1904-01-01"},
        {45536.99999999, DateKind::DateTime, false, "2024-09-02 00:00:00"},
        {-1, DateKind::Date, false, "-1"},
    };
    for (const auto& [serial, kind, d1904, text] : texts)
        EXPECT_EQ(workbook::dateText(serial, kind, d1904), QString::fromUtf8(text)) << serial;
}

TEST(WorkbookRead, UnreadableFilesAreRefusedWithAMessage) {
    test::TempDir dir;
    // The QFile closes when the lambda returns, so the bytes are on disk before the path is read.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.path(name);
    };
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray xls = bytesOf(fixture("libreoffice.xls"));
    const QByteArray xlsx = bytesOf(fixture("libreoffice.xlsx"));

    // Row 2,000,000 lies past the 1,048,576 rows a sheet can hold.
    QByteArray hugeRow = "<row r=\"2000000\"><c r=\"A2000000\"><v>1</v></c></row>";
    // Column ZZZZ lies past the 16,384 columns a sheet can hold, so the reference alone must
    // trigger a refusal.
    const QString wideRef = test::writeZip(dir.path("wide.xlsx"),
                                           handMadePackage("<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>"));
    const QString tallRow = test::writeZip(dir.path("tall.xlsx"), handMadePackage(hugeRow));
    // The cell and row are never closed, so the sheet XML cannot be parsed.
    const QString brokenXml =
        test::writeZip(dir.path("broken.xlsx"), handMadePackage("<row r=\"1\"><c r=\"A1\">"));
    // A valid zip with no workbook part, which must be called "not a workbook" and not "damaged".
    const QString noWorkbook = test::writeZip(dir.path("nowb.xlsx"), {{"hello.txt", "hello"}});

    // Half a zip, or an .xls cut to its first 1536 or 512 bytes, counts as damaged, while text or
    // empty bytes under an Excel name count as not a workbook.
    const std::vector<std::pair<QString, const char16_t*>> cases = {
        {dir.path("missing.xlsx"), u"无法读取Excel文件：文件不存在或无法打开。"},
        {write("text.xls", "姓名,语文\n张三,90\n"), u"无法读取Excel文件：不是Excel工作簿。"},
        {write("empty.xlsx", ""), u"无法读取Excel文件：不是Excel工作簿。"},
        {write("cut.xlsx", xlsx.left(xlsx.size() / 2)), u"无法读取Excel文件：文件已损坏。"},
        {write("cut.xls", xls.left(1536)), u"无法读取Excel文件：文件已损坏。"},
        {write("header.xls", xls.left(512)), u"无法读取Excel文件：文件已损坏。"},
        {noWorkbook, u"无法读取Excel文件：不是Excel工作簿。"},
        {brokenXml, u"无法读取Excel文件：文件已损坏。"},
        {wideRef, u"无法读取Excel文件：工作表太大。"},
        {tallRow, u"无法读取Excel文件：工作表太大。"},
    };
    for (const auto& [path, message] : cases) {
        const SheetReadResult r = readFirstSheet(path);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_EQ(r.error, QString::fromUtf16(message)) << path.toStdString();
    }
}

TEST(WorkbookRead, ZipPartsBeyondTheSizeBoundAreRefused) {
    // A part that claims (in both zip headers) to unpack to 4 GB is refused before it is unpacked.
    test::TempDir dir;
    // Starts from a readable package so that only the patched sizes differ.
    const QString path =
        test::writeZip(dir.path("bomb.xlsx"), handMadePackage("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name = "xl/worksheets/first.xml";
    int patched = 0;
    // Each name occurrence is checked against both header signatures, so a name that appears
    // elsewhere, such as inside part data, is skipped.
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        // Local header: size field 8 bytes before the name's length fields; central header likewise.
        const bool central = at >= 46 && bytes.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4);
        const bool local = at >= 30 && bytes.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4);
        const qsizetype sizeAt = central ? at - 46 + 24 : local ? at - 30 + 22 : -1;
        if (sizeAt < 0) continue;
        // The four bytes written are the little-endian value 0xFFFFFFF0, just under 4 GiB.
        bytes[sizeAt] = '\xF0';
        bytes[sizeAt + 1] = '\xFF';
        bytes[sizeAt + 2] = '\xFF';
        bytes[sizeAt + 3] = '\xFF';
        ++patched;
    }
    // Exactly one local and one central header must be patched, or the test would check something
    // other than what it claims.
    ASSERT_EQ(patched, 2);
    f.seek(0);
    f.write(bytes);
    f.close();
    const SheetReadResult r = readFirstSheet(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("无法读取Excel文件：工作表太大。"));
}

namespace {

// A hand-built BIFF8 workbook stream: globals (optionally with extra records), then one worksheet.
class BiffStream {
public:
    // Writes a four-byte header with the type and the body length, both little-endian, then the
    // body; the length is cut to 16 bits, so bodies must stay under 65,536 bytes.
    void rec(quint16 type, const QByteArray& body) {
        QByteArray head(4, '\0');
        qToLittleEndian(type, head.data());
        qToLittleEndian(quint16(body.size()), head.data() + 2);
        bytes_ += head + body;
    }
    static QByteArray le16(quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    static QByteArray le32(quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    static QByteArray le64(double v) {
        QByteArray b(8, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    // The kind field tells the substreams apart: 0x0005 opens the globals and 0x0010 opens the
    // worksheet, as used below.
    static QByteArray bof(quint16 kind) {
        return le16(0x0600) + le16(kind) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(6);
    }

    // A workbook whose first sheet holds `cells` (records after DIMENSIONS); `globalsExtra` goes before
    // the sheet list, `dimensions` is the sheet's declared size.
    static QByteArray workbook(const QByteArray& globalsExtra, quint32 rows, quint16 cols,
                               const std::function<void(BiffStream&)>& cells) {
        // Builds the globals first, then the sheet; the whole stream is their concatenation.
        BiffStream g;
        g.rec(0x0809, bof(0x0005));
        g.rec(0x0042, le16(1200));
        if (!globalsExtra.isEmpty()) g.bytes_ += globalsExtra;
        QByteArray font = le16(200) + le16(0) + le16(0x7FFF) + le16(400) + le16(0) + QByteArray(4, '\0') +
                          QByteArray(
                              "\x05\x00"
                              "Arial",
                              7);
        // The same font record is written five times.
        for (int i = 0; i < 5; ++i) g.rec(0x0031, font);
        const QByteArray styleXf = QByteArray::fromHex("00000000F5FF200000F40000000000000000C020");
        const QByteArray cellXf = QByteArray::fromHex("000000000100200000000000000000000000C020");
        // Fifteen style formats take indices 0 to 14, so the cell format is index 15, which is the
        // format every test cell record refers to.
        for (int i = 0; i < 15; ++i) g.rec(0x00E0, styleXf);
        g.rec(0x00E0, cellXf);
        // Points just past this record's four-byte header, at the first field of the sheet-list
        // record's body.
        const qsizetype patch = g.bytes_.size() + 4;
        g.rec(0x0085, le32(0) + QByteArray("\x00\x00\x02\x00", 4) + "S1");
        g.rec(0x000A, {});
        // Once the globals are complete their size equals the offset at which the sheet's records
        // start in the joined stream, and that offset is written into the sheet list.
        qToLittleEndian(quint32(g.bytes_.size()), g.bytes_.data() + patch);
        BiffStream s;
        s.rec(0x0809, bof(0x0010));
        // Declares zero-based rows from 0 to rows and columns from 0 to cols, with values the
        // tests choose freely, including ones that disagree with the cells.
        s.rec(0x0200, le32(0) + le32(rows) + le16(0) + le16(cols) + le16(0));
        cells(s);
        s.rec(0x000A, {});
        return g.bytes_ + s.bytes_;
    }

private:
    QByteArray bytes_;
};

// Wraps the BIFF stream in a compound file as a stream named "Workbook".
QString writeXls(const test::TempDir& dir, const char* name, const QByteArray& stream) {
    QFile f(dir.path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(workbook::writeCompoundFile(QStringLiteral("Workbook"), stream));
    return dir.path(name);
}

}  // namespace

TEST(WorkbookRead, XlsFormulaAndBooleanCellsGiveTheirShownValues) {
    // freexl alone leaves formula cells out; their cached results must still read as shown.
    test::TempDir dir;
    using B = BiffStream;
    // Lays out row, column, format 15, the eight-byte cached result, then zeroed flag fields, then
    // the formula tokens.
    auto formula = [](quint16 row, quint16 col, const QByteArray& value) {
        return B::le16(row) + B::le16(col) + B::le16(15) + value + B::le16(0) + B::le32(0) +
               QByteArray::fromHex("03001e0100");  // tokens of =1, never evaluated here
    };
    // Writes the character count, a flag byte set to 1, then each character as a 16-bit unit;
    // text.size() counts UTF-16 units, so it matches the number of units written.
    auto wide = [](const QString& text) {
        QByteArray b = B::le16(quint16(text.size())) + QByteArray("\x01", 1);
        for (QChar ch : text) b += B::le16(ch.unicode());
        return b;
    };
    const QString path = writeXls(
        dir, "formulas.xls", B::workbook({}, 2, 6, [&](B& s) {
            s.rec(0x0203, B::le16(0) + B::le16(0) + B::le16(15) + B::le64(101));
            s.rec(0x0006, formula(0, 1, B::le64(97.5)));
            // The cached text arrives in the 0x0207 record two records later, with a
            // shared-formula record in between, so the reader must keep the pending cell across
            // records that are not its own.
            s.rec(0x0006, formula(0, 2, QByteArray::fromHex("000000000000FFFF")));  // its text follows
            s.rec(0x04BC, QByteArray(8, '\0'));  // a shared formula between
            s.rec(0x0207, wide(QStringLiteral("张三丰")));
            s.rec(0x0006, formula(0, 3, QByteArray::fromHex("010001000000FFFF")));             // TRUE
            s.rec(0x0006, formula(0, 4, QByteArray::fromHex("020007000000FFFF")));             // #DIV/0!
            // A formula whose result is empty text must leave F1 empty, as checked below.
            s.rec(0x0006, formula(0, 5, QByteArray::fromHex("030000000000FFFF")));             // empty text
            // These two records sit at zero-based row 1, so the expected table reads them at
            // one-based row 2.
            s.rec(0x0205, B::le16(1) + B::le16(0) + B::le16(15) + QByteArray("\x00\x00", 2));  // FALSE
            s.rec(0x0205, B::le16(1) + B::le16(1) + B::le16(15) + QByteArray("\x2A\x01", 2));  // #N/A
        }));
    const SheetReadResult r = readFirstSheet(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const std::vector<std::tuple<int, int, const char16_t*>> expected = {
        {1, 1, u"101"},     {1, 2, u"97.5"},  {1, 3, u"张三丰"}, {1, 4, u"TRUE"},
        {1, 5, u"#DIV/0!"}, {2, 1, u"FALSE"}, {2, 2, u"#N/A"}};
    for (const auto& [row, col, text] : expected)
        EXPECT_EQ(r.sheet.text(row, col), QString::fromUtf16(text)) << row << "," << col;
    EXPECT_TRUE(r.sheet.isEmpty(1, 6));

    // Formulas saved by LibreOffice, in both formats (its .xls keeps 0 for a text formula's result).
    for (const char* name : {"libreoffice-formulas.xls", "libreoffice-formulas.xlsx"}) {
        const SheetReadResult lo = readFirstSheet(fixture(name));
        ASSERT_TRUE(lo.ok) << lo.error.toStdString();
        EXPECT_EQ(lo.sheet.text(1, 3), u"195") << name;
        EXPECT_EQ(lo.sheet.text(1, 5), u"TRUE") << name;
        EXPECT_EQ(lo.sheet.text(2, 1), u"101") << name;
        EXPECT_EQ(lo.sheet.columnCount(), 5) << name;
    }
    EXPECT_EQ(readFirstSheet(fixture("libreoffice-formulas.xlsx")).sheet.text(1, 4), u"姓名甲");
}

TEST(WorkbookRead, HostileXlsFilesAreRefused) {
    test::TempDir dir;
    using B = BiffStream;
    auto oneCell = [](B& s) { s.rec(0x0203, B::le16(0) + B::le16(0) + B::le16(15) + B::le64(1)); };
    // The plain workbook must read, so each refusal below comes from its one changed feature and
    // not from the builder.
    const QByteArray plain = B::workbook({}, 1, 1, oneCell);
    ASSERT_TRUE(readFirstSheet(writeXls(dir, "plain.xls", plain)).ok);

    // A sheet whose cells span every row and column, which would make the cell table huge.
    const QString huge = writeXls(dir, "huge.xls", B::workbook({}, 65536, 256, [&](B& s) {
                                      oneCell(s);
                                      s.rec(0x0203, B::le16(65535) + B::le16(255) + B::le16(15) + B::le64(2));
                                  }));
    // An encrypted workbook.
    const QByteArray encryptedStream = B::workbook(
        [] {
            QByteArray b(4, '\0');
            qToLittleEndian(quint16(0x002F), b.data());
            qToLittleEndian(quint16(2), b.data() + 2);
            return b + QByteArray(2, '\0');
        }(),
        1, 1, oneCell);
    const QString encrypted = writeXls(dir, "encrypted.xls", encryptedStream);
    // A FAT whose chain loops back on itself.
    QByteArray looped = workbook::writeCompoundFile(QStringLiteral("Workbook"), plain);
    // Reads the first FAT sector's index from the header; sector n starts at 512 × (n + 1) because
    // the header fills the first 512 bytes, and each FAT entry is 4 bytes.
    const quint32 firstFat = qFromLittleEndian<quint32>(looped.constData() + 0x4C);
    qToLittleEndian(quint32(1), looped.data() + 512 * (1 + firstFat) + 4 * 3);  // sector 3 -> 1
    QFile lf(dir.path("looped.xls"));
    ASSERT_TRUE(lf.open(QIODevice::WriteOnly));
    lf.write(looped);
    lf.close();
    // A compound file without a workbook stream.
    QByteArray other = workbook::writeCompoundFile(QStringLiteral("WordDocument"), plain);
    QFile of(dir.path("word.xls"));
    ASSERT_TRUE(of.open(QIODevice::WriteOnly));
    of.write(other);
    of.close();

    // A password-protected .xlsx: a compound file holding the encrypted package.
    QFile pf(dir.path("protected.xlsx"));
    ASSERT_TRUE(pf.open(QIODevice::WriteOnly));
    // A compound file under an .xlsx name with an EncryptedPackage stream must be reported as
    // password protected, not as damaged.
    pf.write(workbook::writeCompoundFile(QStringLiteral("EncryptedPackage"), QByteArray(5000, 'x')));
    pf.close();

    const std::vector<std::pair<QString, const char16_t*>> cases = {
        {huge, u"无法读取Excel文件：工作表太大。"},
        {dir.path("protected.xlsx"), u"无法读取Excel文件：文件有密码保护。"},
        {encrypted, u"无法读取Excel文件：文件有密码保护。"},
        {dir.path("looped.xls"), u"无法读取Excel文件：文件已损坏。"},
        {dir.path("word.xls"), u"无法读取Excel文件：不是Excel工作簿。"},
    };
    for (const auto& [path, message] : cases) {
        const SheetReadResult r = readFirstSheet(path);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_EQ(r.error, QString::fromUtf16(message)) << path.toStdString();
    }
}

TEST(WorkbookRead, XlsDimensionsThatLieAreFittedToTheCells) {
    // Cells at A1, C5 and (by a MULRK) E7:F7; the sheet declares 1 x 1, then every row and column.
    test::TempDir dir;
    using B = BiffStream;
    // A1 holds 1; zero-based (4, 2) is C5, holding 2.5.
    auto cells = [](B& s) {
        s.rec(0x0203, B::le16(0) + B::le16(0) + B::le16(15) + B::le64(1));
        s.rec(0x0203, B::le16(4) + B::le16(2) + B::le16(15) + B::le64(2.5));
        // Each RK value keeps the integer shifted left by two with the low flag bit 2 set, and the
        // test expects them to read as 3 and 4.
        const QByteArray rk3 = B::le16(15) + B::le32((3u << 2) | 2u), rk4 = B::le16(15) + B::le32((4u << 2) | 2u);
        // Row 6 from column 4 to last column 5, zero-based, gives E7:F7; the reader must take the
        // table's size from these cells, 7 rows by 6 columns, whether the declared size is too
        // small or too large.
        s.rec(0x00BD, B::le16(6) + B::le16(4) + rk3 + rk4 + B::le16(5));
    };
    for (const auto& [rows, cols] : {std::pair<quint32, quint16>{1, 1}, {65536, 256}}) {
        // Both iterations write to dim.xls, and the second overwrites the first.
        const SheetReadResult r = readFirstSheet(writeXls(dir, "dim.xls", B::workbook({}, rows, cols, cells)));
        ASSERT_TRUE(r.ok) << rows << " " << r.error.toStdString();
        EXPECT_EQ(r.sheet.text(1, 1), QStringLiteral("1"));
        EXPECT_EQ(r.sheet.text(5, 3), QStringLiteral("2.5"));
        EXPECT_EQ(r.sheet.text(7, 5), QStringLiteral("3"));
        EXPECT_EQ(r.sheet.text(7, 6), QStringLiteral("4"));
        EXPECT_EQ(r.sheet.rowCount(), 7);
        EXPECT_EQ(r.sheet.columnCount(), 6);
    }
}

TEST(WorkbookRead, SheetsWrittenByOtherProgramsAtTestTime) {
    // The same cells written by the npm package `xlsx` (small and large .xls, .xlsx with and without a
    // shared string table) and by LibreOffice (from a CSV) read back alike.
    const QString whyNode = test::sheetJsUnavailable();
    const QString whyLo = test::libreOfficeUnavailable();
    // Skips only when neither tool is available; otherwise each available tool runs its own block.
    if (!whyNode.isEmpty() && !whyLo.isEmpty()) GTEST_SKIP() << whyNode.toStdString();
    test::TempDir dir;
    struct Cell {
        int row, col;
        QString text;
        bool number;
    };
    std::vector<Cell> cells = {{1, 1, QStringLiteral("姓名"), false},
                               {1, 2, QStringLiteral("语文"), false},
                               {1, 4, QStringLiteral("备注 & <注>"), false}};
    const char* numbers[] = {"101", "97.5", "0.1", "-3.25", "123456789", "85.25", "0"};
    // Row 2 gets no column-4 text (2 % 3 ≠ 0) and an empty column 3 (2 % 2 = 0), which is what the
    // final checks in expectCells depend on.
    for (int r = 2; r <= 400; ++r) {
        cells.push_back({r, 1, QStringLiteral("学生%1").arg(r), false});
        cells.push_back({r, 2, QString::fromLatin1(numbers[r % 7]), true});
        if (r % 3 == 0) cells.push_back({r, 4, QStringLiteral("男"), false});
        // Zero-length texts (as web exports write empty cells) among texts long enough for the
        // shared strings to go on in CONTINUE records.
        cells.push_back({r, 3, r % 2 ? QStringLiteral("备注内容第%1行").arg(r) : QString(), false});
    }
    // Cells past lastRow are skipped, and an empty expected text must read as empty, so
    // zero-length texts cannot turn into filled cells.
    auto expectCells = [&](const QString& path, int lastRow) {
        SCOPED_TRACE(path.toStdString());
        const SheetReadResult r = readFirstSheet(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheet.rowCount(), lastRow);
        EXPECT_EQ(r.sheet.columnCount(), 4);
        for (const Cell& c : cells) {
            if (c.row > lastRow) continue;
            ASSERT_EQ(r.sheet.text(c.row, c.col), c.text) << c.row << "," << c.col;
            ASSERT_EQ(r.sheet.isEmpty(c.row, c.col), c.text.isEmpty()) << c.row << "," << c.col;
        }
        EXPECT_TRUE(r.sheet.isEmpty(2, 3));
        EXPECT_TRUE(r.sheet.isEmpty(2, 4));
    };

    if (whyNode.isEmpty()) {
        // Encodes cells up to lastRow as [row, column, value] arrays, with number cells as JSON
        // numbers so the tool writes them as numbers.
        auto json = [&](int lastRow) {
            QJsonArray all;
            for (const Cell& c : cells) {
                if (c.row > lastRow) continue;
                all.append(
                    QJsonArray{c.row, c.col, c.number ? QJsonValue(c.text.toDouble()) : QJsonValue(c.text)});
            }
            return QJsonDocument(all).toJson(QJsonDocument::Compact);
        };
        const QString tool = QStringLiteral(QHFB_SOURCE_DIR "/tests/exchange/tools/write_sheet.js");
        struct Made {
            const char* name;
            const char* type;
            const char* sst;
            int lastRow;
        };
        // small.xls stops at row 3 and large.xls goes to row 400; labels.xls and inline.xlsx are
        // written without a shared string table.
        for (const Made& m :
             {Made{"small.xls", "biff8", "true", 3}, Made{"large.xls", "biff8", "true", 400},
              Made{"labels.xls", "biff8", "false", 400}, Made{"inline.xlsx", "xlsx", "false", 400},
              Made{"shared.xlsx", "xlsx", "true", 400}}) {
            const QString path = dir.path(m.name);
            const test::ToolRun run = test::runTool(
                QStringLiteral("node"), {tool, path, QString::fromLatin1(m.type), QString::fromLatin1(m.sst)},
                json(m.lastRow));
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            expectCells(path, m.lastRow);
        }
    }
    if (whyLo.isEmpty()) {
        QString csv;
        // Builds 400 four-field lines without quoting, which works only because no cell text holds
        // a comma, quote or line break.
        for (int r = 1; r <= 400; ++r) {
            QStringList line(4);
            for (const Cell& c : cells)
                if (c.row == r) line[c.col - 1] = c.text;
            csv += line.join(u',') + u'\n';
        }
        QFile f(dir.path("sheet.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
        f.close();
        // Each filter gives the output extension and the export filter, separated by a colon, and
        // the CSV import options are passed alongside.
        for (const char* filter : {"xls:MS Excel 97", "xlsx:Calc MS Excel 2007 XML"}) {
            const QString out =
                test::convertWithLibreOffice(dir.path("sheet.csv"), QString::fromLatin1(filter), dir.root(),
                                             QStringLiteral("CSV:44,34,76,1"));
            ASSERT_FALSE(out.isEmpty()) << filter;
            expectCells(out, 400);
        }
    }
}
