// Writing .xlsx workbooks with libxlsxwriter.

#include <xlsxwriter.h>

#if defined(_WIN32)
#include <QCoreApplication>
#include <QDir>
#endif

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "exchange/workbook/NarrowPath.h"
#include "exchange/workbook/WorkbookInternal.h"

namespace qhfb::workbook {

namespace {

constexpr int kXlsxStringChars = 32767;

struct LxwWorkbook {
    lxw_workbook* book = nullptr;
    ~LxwWorkbook() {
        // Closing writes the file; on a failed save it still frees the workbook.
        if (book) workbook_close(book);
    }
};

// Where the workbook is written first: beside the target, so that a failed save leaves no half file
// under its name. libxlsxwriter opens it by a narrow path, which Windows reads in the ANSI code page;
// that cannot spell every name (a Chinese name on an English system, a rare character on a Chinese
// one), so there the file gets a plain name in a folder given as narrowPathOf finds it.
struct PartialFile {
    QString path;
    QByteArray narrowPath;
};

PartialFile partialFileFor(const QString& target) {
#if defined(_WIN32)
    const QString folder = QFileInfo(target).absolutePath();
    const QString name = QStringLiteral("~qhfb-%1.xlsx.part").arg(QCoreApplication::applicationPid());
    return {folder + QLatin1Char('/') + name, narrowPathOf(folder) + '\\' + name.toLatin1()};
#else
    const QString partial = target + QStringLiteral(".part");
    return {partial, narrowPathOf(partial)};
#endif
}

}  // namespace

bool saveXlsx(const SheetList& book, const QString& path, QString* error) {
    std::vector<LaidSheet> sheets;
    if (!layOutSheets(book, kMaxRows, kMaxColumns, &sheets)) {
        *error = kSaveError;
        return false;
    }
    const PartialFile part = partialFileFor(path);
    const QString& partial = part.path;
    QFile::remove(partial);
    lxw_error rc = LXW_NO_ERROR;
    {
        LxwWorkbook wb;
        wb.book = workbook_new(part.narrowPath.constData());
        if (!wb.book) {
            *error = kSaveError;
            return false;
        }
        QHash<quint32, lxw_format*> formats;
        auto formatOf = [&](quint32 bgr) {
            lxw_format*& f = formats[bgr];
            if (!f) {
                f = workbook_add_format(wb.book);
                const quint32 rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
                format_set_pattern(f, LXW_PATTERN_SOLID);
                format_set_bg_color(f, rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb));
            }
            return f;
        };
        auto keep = [&rc](lxw_error e) {
            if (e != LXW_NO_ERROR && rc == LXW_NO_ERROR) rc = e;
        };
        for (size_t i = 0; i < sheets.size(); ++i) {
            lxw_worksheet* sheet =
                workbook_add_worksheet(wb.book, book.names.value(qsizetype(i)).toUtf8().constData());
            if (!sheet) sheet = workbook_add_worksheet(wb.book, nullptr);
            if (!sheet) {
                keep(LXW_ERROR_SHEETNAME_ALREADY_USED);
                break;
            }
            for (const auto& [col, chars] : book.sheets[i]->columnWidths())
                if (col >= 1 && col <= kMaxColumns)
                    keep(worksheet_set_column(sheet, lxw_col_t(col - 1), lxw_col_t(col - 1),
                                              std::clamp(chars, 0.0, kMaxColumnChars), nullptr));
            for (const auto& [at, laid] : sheets[i]) {
                lxw_format* format = laid.filled ? formatOf(laid.colorBgr) : nullptr;
                const lxw_row_t row = lxw_row_t(at.first - 1);
                const lxw_col_t col = lxw_col_t(at.second - 1);
                if (laid.cell && laid.cell->isNumber)
                    keep(worksheet_write_number(sheet, row, col, laid.cell->number, format));
                else if (laid.cell && !laid.cell->text.isEmpty())
                    keep(worksheet_write_string(sheet, row, col,
                                                laid.cell->text.left(kXlsxStringChars).toUtf8().constData(),
                                                format));
                else if (format)
                    keep(worksheet_write_blank(sheet, row, col, format));
            }
        }
        if (rc == LXW_NO_ERROR) {
            rc = workbook_close(wb.book);
        } else {
            workbook_close(wb.book);
        }
        wb.book = nullptr;
    }
    if (rc != LXW_NO_ERROR || !QFileInfo::exists(partial)) {
        QFile::remove(partial);
        *error = kSaveError;
        return false;
    }
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(partial);
        *error = kSaveError;
        return false;
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        *error = kSaveError;
        return false;
    }
    return true;
}

}  // namespace qhfb::workbook
