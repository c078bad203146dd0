// Reading the first worksheet of an Office Open XML (.xlsx) workbook: the zip with libzip, the parts
// with QXmlStreamReader. Shared strings, inline strings and formula string results are all read.

#include <zip.h>

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <vector>

#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

namespace {

// Opens an .xlsx package with libzip and turns its first worksheet into a SheetData of cell texts.
// readXlsx finds the workbook part through the package relationships and takes the first <sheet>
// and the date1904 flag from it. It then resolves the sheet, shared strings and styles parts
// through the workbook's relationships, falling back to default names beside the workbook part.
// Styles and shared strings are read before the sheet because parseSheet needs both to turn each
// cell into text. Each whole part is unpacked by readPart under the kMaxFileBytes bound, strings,
// rows, columns and filled cells have bounds too, and ZipArchive discards the archive on every
// return path.
struct ZipArchive {
    zip_t* zip = nullptr;
    ~ZipArchive() {
        if (zip) zip_discard(zip);
    }
};

// readXlsx's fail lambda maps TooLarge to kTooLarge, Missing to kNotWorkbook and Damaged to
// kDamaged; only the shared strings part is allowed to be Missing.
enum class PartStatus { Ok, Missing, TooLarge, Damaged };

// Reads one part of the package, refusing parts whose unpacked size passes the bound.
PartStatus readPart(zip_t* zip, const QString& name, QByteArray* out) {
    const QByteArray utf8 = name.toUtf8();
    // ZIP_FL_NOCASE makes the lookup ignore case, so a part stored as "XL/Workbook.xml" still
    // matches "xl/workbook.xml".
    const zip_int64_t index = zip_name_locate(zip, utf8.constData(), ZIP_FL_NOCASE);
    if (index < 0) return PartStatus::Missing;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0) return PartStatus::Damaged;
    // The declared size is checked here only when the stat says it is valid; the loop below bounds
    // the real size either way.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxFileBytes)) return PartStatus::TooLarge;
    zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f) return PartStatus::Damaged;
    // The output is cleared because readXlsx reuses one buffer for several parts; on a failure it
    // may hold a partial part.
    out->clear();
    if (st.valid & ZIP_STAT_SIZE) out->reserve(qsizetype(st.size));
    char buf[65536];
    PartStatus status = PartStatus::Ok;
    for (;;) {
        // Reads in 64 KiB chunks until zip_fread returns 0; a negative count is a read error and
        // marks the part Damaged.
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            status = PartStatus::Damaged;
            break;
        }
        if (n == 0) break;
        // The declared size may lie; the bound holds for what is actually unpacked.
        if (out->size() + n > kMaxFileBytes) {
            status = PartStatus::TooLarge;
            break;
        }
        out->append(buf, qsizetype(n));
    }
    // The file is closed on every path once it has been opened, including the TooLarge and Damaged
    // breaks.
    zip_fclose(f);
    return status;
}

// The number a start tag near the beginning of a part gives one of its attributes (-1 when it does not):
// a bound told there is checked before the whole part is unpacked.
qint64 leadingCount(zip_t* zip, const QString& name, const char* element, const char* attribute) {
    // Only the first 4096 unpacked bytes are read, so a missing part, a different first element, a
    // missing or non-numeric attribute, or a start tag cut off by the buffer all give -1.
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) return -1;
    zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f) return -1;
    char buf[4096];
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    zip_fclose(f);
    // A negative read count becomes an empty buffer, which yields -1.
    QXmlStreamReader r(QByteArray(buf, n > 0 ? qsizetype(n) : 0));
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        // Only the first start element counts; any other name ends the search.
        if (r.name() != QLatin1String(element)) return -1;
        bool ok = false;
        const qint64 v = r.attributes().value(QLatin1String(attribute)).toLongLong(&ok);
        return ok ? v : -1;
    }
    return -1;
}

// "xl/workbook.xml" gives "xl/"; a name without a slash gives an empty text, meaning the package
// root.
QString dirOf(const QString& part) {
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Resolves a relationship target against the folder of the part that holds it.
QString resolveTarget(const QString& base, QString target) {
    // Backslashes become slashes. Example: base "xl/workbook.xml" with target
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; target "../media/a.xml" gives
    // "media/a.xml"; a leading slash starts from the root, and ".." above the root is dropped.
    target.replace(u'\\', u'/');
    QStringList parts;
    const QString full = target.startsWith(u'/') ? target.mid(1) : dirOf(base) + target;
    for (const QString& p : full.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != u".") {
            parts.append(p);
        }
    }
    return parts.join(u'/');
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; with no slash, mid(0) keeps the whole
// name, so "a.xml" gives "_rels/a.xml.rels".
QString relsPathOf(const QString& part) {
    const int slash = part.lastIndexOf(u'/');
    return dirOf(part) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship {
    QString id, type, target;
};

// Collects every element named Relationship in document order, whatever its parent; an XML error
// just ends the list early.
std::vector<Relationship> parseRels(const QByteArray& xml) {
    std::vector<Relationship> rels;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship") {
            const auto a = r.attributes();
            rels.push_back({a.value(QLatin1String("Id")).toString(),
                            a.value(QLatin1String("Type")).toString(),
                            a.value(QLatin1String("Target")).toString()});
        }
    }
    return rels;
}

// The text of an <si> or <is> element: its <t> runs, leaving out phonetic runs (<rPh>).
QString readStringItem(QXmlStreamReader& r) {
    // Expects the reader on the item's start tag and stops at the end tag of that name. The
    // phonetic counter tracks nesting so <t> inside <rPh> is skipped, while <t> inside rich-text
    // runs is kept.
    const QString end = r.name().toString();
    QString text;
    int phonetic = 0;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (r.name() == u"rPh") {
                ++phonetic;
            } else if (r.name() == u"t" && phonetic == 0) {
                text += r.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (r.name() == u"rPh") --phonetic;
            if (r.name() == end) break;
        }
    }
    return text;
}

// Reads the shared strings; returns an empty text or a failure reason. No sheet can use more strings
// than it has filled cells, so a table beyond that bound is refused.
QString parseSharedStrings(const QByteArray& xml, QStringList* strings) {
    // Strings are appended in document order, so a cell's s value is an index into this list.
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        if (r.name() == u"si") {
            // Checked before appending, so the list never holds more than kMaxFilledCells strings.
            if (strings->size() >= kMaxFilledCells) return kTooLarge;
            strings->append(readStringItem(r));
        }
    }
    return r.hasError() ? kDamaged : QString();
}

// "B12" -> row 12, column 2. False when the reference is not a cell reference.
bool parseRef(QStringView ref, int* row, int* col) {
    // Example "AB7": A gives c = 1, B gives 1*26+2 = 28, then digits give rr = 7. isLetter accepts
    // non-Latin letters, which the A-Z test then rejects.
    qint64 c = 0, rr = 0;
    int i = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z') return false;
        c = c * 26 + (ch - u'A' + 1);
        if (c > kMaxColumns) return false;
        ++i;
    }
    // Letters and digits are both required, so "B" or "12" alone fails.
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit()) return false;
        rr = rr * 10 + ref[i].digitValue();
        if (rr > kMaxRows) return false;
    }
    *row = int(rr);
    *col = int(c);
    // Row and column are written even for row 0, but the result is false then.
    return rr >= 1;
}

// What the styles part tells about cells: which cell formats show dates, and the date system.
struct Styles {
    std::vector<DateKind> xfKinds;  // by cell format index (the cell's s attribute)
    bool date1904 = false;
    // A missing or non-numeric s, or an index past the cellXfs list, gives DateKind::None.
    DateKind kindOf(QStringView s) const {
        bool ok = false;
        const int index = s.toInt(&ok);
        return ok && index >= 0 && size_t(index) < xfKinds.size() ? xfKinds[size_t(index)] : DateKind::None;
    }
};

void parseStyles(const QByteArray& xml, Styles* styles) {
    // Custom number format codes by numFmtId; ids with no <numFmt> give dateKindOf an empty code.
    QHash<int, QString> codes;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        // Only <xf> inside <cellXfs> count, so those in <cellStyleXfs> do not shift the indices
        // cells refer to.
        if (token == QXmlStreamReader::EndElement && r.name() == u"cellXfs") inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        const auto a = r.attributes();
        // A <numFmt> that comes after <cellXfs> is stored too late to affect the formats already
        // pushed.
        if (r.name() == u"numFmt") {
            codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                         a.value(QLatin1String("formatCode")).toString());
        } else if (r.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (inCellXfs && r.name() == u"xf") {
            // Formats past 65536 are not recorded, so kindOf returns None for them; XML errors
            // likewise keep whatever was read.
            if (styles->xfKinds.size() >= 65536) return;
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            styles->xfKinds.push_back(dateKindOf(id, codes.value(id)));
        }
    }
}

QString cellText(const QString& type, const QString& value, const QString& inlineText, bool hasInline,
                 const QStringList& shared, DateKind dateKind, bool date1904) {
    // A shared string index that is not a number or is out of range gives empty text, so
    // parseSheet skips the cell.
    if (type == u"s") {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        return ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
    }
    // Inline strings prefer the <is> text and fall back to <v>.
    if (type == u"inlineStr") return hasInline ? inlineText : value;
    if (type == u"str" || type == u"e" || type == u"d") return value;
    // Example: "1" or "TRUE" gives TRUE, "0" or any other non-empty value gives FALSE, and empty
    // gives nothing.
    if (type == u"b") {
        const QString v = value.trimmed();
        if (v.isEmpty()) return {};
        return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0 ? QStringLiteral("TRUE")
                                                                         : QStringLiteral("FALSE");
    }
    // A cell with no type but an <is> child still shows its inline text.
    if (value.isEmpty()) return hasInline ? inlineText : QString();
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    // A value that does not parse as a number is shown as it stands; otherwise the cell's date
    // kind picks number or date text.
    if (!ok) return value;
    return dateKind == DateKind::None ? numberText(number) : dateText(number, dateKind, date1904);
}

// Reads the cells of the worksheet part into `sheet`. Returns an empty text or a failure reason.
QString parseSheet(const QByteArray& xml, const QStringList& shared, const Styles& styles, SheetData* sheet) {
    QXmlStreamReader r(xml);
    int row = 0, col = 0;
    qint64 filled = 0;
    bool inSheetData = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::EndElement && r.name() == u"sheetData") inSheetData = false;
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = r.name();
        if (name == u"sheetData") {
            inSheetData = true;
        } else if (inSheetData && name == u"row") {
            // An r attribute that is present must be a number of at least 1; without one the row
            // is the previous row plus one.
            const auto rv = r.attributes().value(QLatin1String("r"));
            bool ok = false;
            const qint64 n = rv.toLongLong(&ok);
            if (!rv.isEmpty() && (!ok || n < 1)) return kDamaged;
            // The clamp keeps the int conversion in range: r="5000000000" becomes kMaxRows + 1 and
            // is refused on the next line.
            row = rv.isEmpty() ? row + 1 : int(std::min<qint64>(n, kMaxRows + 1LL));
            if (row > kMaxRows) return kTooLarge;
            // The column is reset so that cells without r start at column 1 of the new row.
            col = 0;
        } else if (inSheetData && name == u"c") {
            const auto attrs = r.attributes();
            const auto ref = attrs.value(QLatin1String("r"));
            const QString type = attrs.value(QLatin1String("t")).toString();
            const DateKind dateKind = styles.kindOf(attrs.value(QLatin1String("s")));
            // A cell without r takes the next column; row 0 here means no <row> has been seen, so
            // it goes to row 1.
            if (ref.isEmpty()) {
                if (row == 0) row = 1;
                ++col;
            } else {
                int refRow = 0;
                // Any reference parseRef rejects ends the read with kTooLarge.
                if (!parseRef(ref, &refRow, &col)) return kTooLarge;
                row = refRow;
            }
            if (col > kMaxColumns) return kTooLarge;
            QString value, inlineText;
            bool hasInline = false;
            // Reads the cell's children up to </c>; <f> and any other child are skipped, so a
            // formula cell shows its cached <v> result.
            while (!r.atEnd()) {
                const auto t = r.readNext();
                if (t == QXmlStreamReader::StartElement) {
                    if (r.name() == u"v") {
                        value = r.readElementText(QXmlStreamReader::IncludeChildElements);
                    } else if (r.name() == u"is") {
                        inlineText = readStringItem(r);
                        hasInline = true;
                    } else {
                        r.skipCurrentElement();
                    }
                } else if (t == QXmlStreamReader::EndElement && r.name() == u"c") {
                    break;
                }
            }
            const QString text =
                cellText(type, value, inlineText, hasInline, shared, dateKind, styles.date1904);
            // Empty texts are neither stored nor counted toward kMaxFilledCells.
            if (text.isEmpty()) continue;
            // Every stored cell counts, even one written again at a position already filled.
            if (++filled > kMaxFilledCells) return kTooLarge;
            sheet->setText(row, col, text);
        }
    }
    if (r.hasError()) return kDamaged;
    return {};
}

}  // namespace

SheetReadResult readXlsx(const QString& path) {
    int err = 0;
    ZipArchive archive;
#if defined(_WIN32)
    const QByteArray name = path.toUtf8();  // libzip takes UTF-8 file names on Windows
#else
    const QByteArray name = QFile::encodeName(path);
#endif
    archive.zip = zip_open(name.constData(), ZIP_RDONLY, &err);
    // Only a missing or unopenable file is reported as kNoFile; any other libzip error is
    // kDamaged.
    if (!archive.zip) return readFailure(err == ZIP_ER_NOENT || err == ZIP_ER_OPEN ? kNoFile : kDamaged);

    auto fail = [](PartStatus s) {
        return readFailure(s == PartStatus::TooLarge  ? kTooLarge
                           : s == PartStatus::Missing ? kNotWorkbook
                                                      : kDamaged);
    };

    // The workbook part, named by the package relationships (xl/workbook.xml when they say nothing).
    QByteArray xml;
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // If the package relationships are missing or unreadable, the default workbook name stays.
    if (readPart(archive.zip, QStringLiteral("_rels/.rels"), &xml) == PartStatus::Ok) {
        for (const Relationship& rel : parseRels(xml))
            if (rel.type.endsWith(u"/officeDocument")) {
                // Package relationships sit at the root, so the empty base resolves the target
                // from the root.
                workbookPart = resolveTarget(QString(), rel.target);
                break;
            }
    }
    PartStatus status = readPart(archive.zip, workbookPart, &xml);
    if (status != PartStatus::Ok) return fail(status);

    // The first <sheet> in workbook order, and its relationship id.
    QString firstSheetId;
    Styles styles;
    {
        QXmlStreamReader r(xml);
        // The loop stops at the first sheet with an id, so date1904 is only seen when <workbookPr>
        // comes before it.
        while (!r.atEnd() && firstSheetId.isEmpty()) {
            if (r.readNext() != QXmlStreamReader::StartElement) continue;
            if (r.name() == u"workbookPr") {
                const auto v = r.attributes().value(QLatin1String("date1904"));
                styles.date1904 = v == u"1" || v == u"true";
            } else if (r.name() == u"sheet") {
                // Attributes are matched by local name, so r:id is found whatever its namespace
                // prefix.
                for (const auto& a : r.attributes())
                    if (a.name() == u"id") firstSheetId = a.value().toString();
                if (firstSheetId.isEmpty()) return readFailure(kDamaged);
            }
        }
        if (r.hasError()) return readFailure(kDamaged);
    }
    if (firstSheetId.isEmpty()) return readFailure(kNoSheet);

    QString sheetPart, sharedPart, stylesPart;
    QByteArray relsXml;
    // One pass finds all three targets; for shared strings and styles the last matching
    // relationship wins.
    if (readPart(archive.zip, relsPathOf(workbookPart), &relsXml) == PartStatus::Ok) {
        for (const Relationship& rel : parseRels(relsXml)) {
            if (rel.id == firstSheetId) sheetPart = resolveTarget(workbookPart, rel.target);
            if (rel.type.endsWith(u"/sharedStrings")) sharedPart = resolveTarget(workbookPart, rel.target);
            if (rel.type.endsWith(u"/styles")) stylesPart = resolveTarget(workbookPart, rel.target);
        }
    }
    if (sheetPart.isEmpty()) sheetPart = dirOf(workbookPart) + QStringLiteral("worksheets/sheet1.xml");
    if (sharedPart.isEmpty()) sharedPart = dirOf(workbookPart) + QStringLiteral("sharedStrings.xml");
    if (stylesPart.isEmpty()) stylesPart = dirOf(workbookPart) + QStringLiteral("styles.xml");
    // Styles are optional: a missing or unreadable part leaves every cell format as None, with
    // date1904 kept.
    if (readPart(archive.zip, stylesPart, &xml) == PartStatus::Ok) parseStyles(xml, &styles);

    QStringList shared;
    // A table that says it holds more strings than a sheet can have cells is refused before it is read.
    if (leadingCount(archive.zip, sharedPart, "sst", "uniqueCount") > kMaxFilledCells) return readFailure(kTooLarge);
    // A missing shared strings part is allowed; shared string cells then have empty text and are
    // skipped.
    status = readPart(archive.zip, sharedPart, &xml);
    if (status == PartStatus::Ok) {
        const QString reason = parseSharedStrings(xml, &shared);
        if (!reason.isEmpty()) return readFailure(reason);
    } else if (status != PartStatus::Missing) {
        return fail(status);
    }

    // The sheet part is required; its absence reports kNotWorkbook through fail.
    status = readPart(archive.zip, sheetPart, &xml);
    if (status != PartStatus::Ok) return fail(status);
    SheetReadResult result;
    const QString reason = parseSheet(xml, shared, styles, &result.sheet);
    if (!reason.isEmpty()) return readFailure(reason);
    result.ok = true;
    return result;
}

}  // namespace qhfb::workbook
