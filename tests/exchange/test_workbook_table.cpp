// Tables (titles plus rows) written as .htm, .rtf, .xls and .xlsx.

#include <gtest/gtest.h>

#include <QFile>

#include "exchange/Workbook.h"
#include "support/TestSupport.h"
#include "test_workbook_util.h"

using namespace qhfb;

namespace {

// Titles and four rows chosen to stress every writer. Row 1 has HTML specials; row 2 has RTF
// braces and a backslash; row 3 has a non-number in the numeric column and an empty QString; row 4
// has a surrogate pair, an empty cell and a line break. Only the second column is marked numeric.
TableData sampleTable() {
    TableData t;
    t.titles = {QStringLiteral("姓名"), QStringLiteral("语文"), QStringLiteral("备注")};
    t.rows = {{QStringLiteral("张三"), QStringLiteral("97.5"), QStringLiteral("<b>\"A&B\"</b> 'x'")},
              {QStringLiteral("李四"), QStringLiteral("101"), QStringLiteral("{\\花括号}")},
              {QStringLiteral("王五"), QStringLiteral("缺考"), QString()},
              {QStringLiteral("😀"), QString(), QStringLiteral("两行\n第二行")}};
    t.numeric = {false, true, false};
    return t;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions returning
// void. A file that cannot be opened gives an empty array, which then fails the caller's checks.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

}  // namespace

TEST(WorkbookTable, HtmIsUtf8TableMarkupWithEscapedText) {
    test::TempDir dir;
    ASSERT_TRUE(writeTable(dir.path("t.htm"), TableFormat::Htm, sampleTable()));
    const QString html = QString::fromUtf8(bytesOf(dir.path("t.htm")));
    EXPECT_TRUE(html.contains(u"<meta charset=\"utf-8\">"));
    EXPECT_TRUE(html.contains(u"<tr><th>姓名</th><th>语文</th><th>备注</th></tr>"));
    EXPECT_TRUE(html.contains(
        u"<tr><td>张三</td><td>97.5</td><td>&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; &#39;x&#39;</td></tr>"));
    EXPECT_TRUE(html.contains(u"<tr><td>王五</td><td>缺考</td><td></td></tr>"));
    EXPECT_TRUE(html.contains(u"<td>😀</td><td></td><td>两行<br>第二行</td>"));
    // Five rows are the title row plus the four data rows. No literal <b> means the first row's
    // markup was escaped rather than passed through.
    EXPECT_EQ(html.count(u"<tr>"), 5);
    EXPECT_FALSE(html.contains(u"<b>"));
}

TEST(WorkbookTable, RtfEscapesSpecialsAndWritesNonAsciiAsSignedUnicode) {
    test::TempDir dir;
    ASSERT_TRUE(writeTable(dir.path("t.rtf"), TableFormat::Rtf, sampleTable()));
    const QByteArray rtf = bytesOf(dir.path("t.rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
    // Only ASCII in the file; every other character as \uN? with N a signed 16-bit code unit.
    for (char c : rtf) ASSERT_LT(uchar(c), 0x80);
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("姓名"), "\\u22995?\\u21517?"},
        {QStringLiteral("{\\花括号}"), "\\{\\\\\\u-32079?\\u25324?\\u21495?\\}"},
        {QStringLiteral("😀"), "\\u-10179?\\u-8704?"},  // a surrogate pair: two negative units
        {QStringLiteral("两行\n第二行"), "\\u20004?\\u-30644?\\line \\u31532?"},
        {QStringLiteral("<b>\"A&B\"</b> 'x'"), "<b>\"A&B\"</b> 'x'"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_TRUE(rtf.contains(escaped)) << text.toStdString();
    // Five \row are the titles plus four rows; 15 cell ends are five rows of three cells, each
    // followed by a new line.
    EXPECT_EQ(rtf.count("\\row"), 5);
    EXPECT_EQ(rtf.count("\\cell\n"), 15);
    // Braces balance, so that a reader sees one document.
    int depth = 0;
    // A backslash consumes the next character, so \{ and \} are not counted. The post-decrement
    // check fails if a closing brace comes before any open one.
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}') {
            ASSERT_GT(depth--, 0);
        }
    }
    EXPECT_EQ(depth, 0);
}

TEST(WorkbookTable, WorkbooksHoldTitlesThenRowsWithNumbersWhereTheColumnIsNumeric) {
    test::TempDir dir;
    for (TableFormat f : {TableFormat::Xls, TableFormat::Xlsx}) {
        // Rows and columns are 1-based and the titles take row 1, so sample row r lands on sheet
        // row r + 1; for example, 97.5 is at (2, 2).
        const QString path = dir.path(f == TableFormat::Xls ? "t.xls" : "t.xlsx");
        ASSERT_TRUE(writeTable(path, f, sampleTable()));
        const SheetReadResult r = readFirstSheet(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheet.rowCount(), 5);
        EXPECT_EQ(r.sheet.text(1, 2), u"语文");
        EXPECT_EQ(r.sheet.text(2, 2), u"97.5");
        EXPECT_EQ(r.sheet.text(3, 3), u"{\\花括号}");
        EXPECT_EQ(r.sheet.text(4, 2), u"缺考");  // not a number: stays a text
        EXPECT_TRUE(r.sheet.isEmpty(5, 2));
        EXPECT_EQ(r.sheet.text(5, 3), u"两行\n第二行");

        // Only the SheetJS part is skipped when node or `xlsx` is missing. `continue` keeps the
        // loop going, so the other format is still checked through our reader.
        if (const QString why = test::sheetJsUnavailable(); !why.isEmpty()) continue;
        const QByteArray json = test::readWithSheetJs(path);
        // In SheetJS output, "n" marks a number and "s" a text. 97.5 and 101 become numbers, while
        // 缺考 in the same numeric column stays a string.
        EXPECT_TRUE(json.contains("[2,2,\"n\",97.5]")) << json.toStdString();
        EXPECT_TRUE(json.contains("[3,2,\"n\",101]")) << json.toStdString();
        EXPECT_TRUE(json.contains(QStringLiteral("[4,2,\"s\",\"缺考\"]").toUtf8())) << json.toStdString();
    }
    QString error;
    // The folder `none` is never created, so the write must fail and fill the optional error text.
    EXPECT_FALSE(writeTable(dir.path("none/t.htm"), TableFormat::Htm, sampleTable(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(WorkbookTable, LibreOfficeReadsTheHtmAndRtfTables) {
    if (const QString why = test::libreOfficeUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    test::TempDir dir;
    // Each format is opened through --infilter with a named LibreOffice import filter. In the
    // export options, 44 and 34 are the ASCII codes of the comma and the double quote.
    const std::vector<std::pair<TableFormat, const char*>> cases = {
        {TableFormat::Htm, "HTML (StarCalc)"}, {TableFormat::Rtf, "Rich Text Format (StarCalc)"}};
    for (const auto& [format, filter] : cases) {
        const QString path = dir.path(format == TableFormat::Htm ? "t.htm" : "t.rtf");
        ASSERT_TRUE(writeTable(path, format, sampleTable()));
        const QString csv =
            test::convertWithLibreOffice(path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                         dir.root(), QString::fromUtf8(filter));
        ASSERT_FALSE(csv.isEmpty()) << filter;
        const QString text = QString::fromUtf8(bytesOf(csv));
        // The last cell's line break differs between the two (a new line or a space): not compared.
        EXPECT_EQ(text.left(text.indexOf(QStringLiteral("😀,,")) + 4).toStdString(),
                  QStringLiteral("姓名,语文,备注\n"
                                 "张三,97.5,\"<b>\"\"A&B\"\"</b> 'x'\"\n"
                                 "李四,101,{\\花括号}\n"
                                 "王五,缺考,\n"
                                 "😀,,")
                      .toStdString());
    }
}
