#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/ScriptedPrompts.h"
#include "exchange/Workbook.h"

namespace qhfb::fuzz {

// A fuzz input is one of these, told by how it starts:
// - a workbook file as it stands (starts "PK" or with the compound-file signature);
// - "XLSX\n" and parts, each "@@ name\n" followed by its bytes: packed into an .xlsx, stored without
//   compression, so that mutations reach the XML and not the deflate stream;
// - "BIFF\n" and a BIFF8 workbook stream: wrapped in a compound file, so that mutations reach the
//   records and not the sector chains;
// - anything else: a sheet as text, rows by line feed and cells by tab (the checks of the imports
//   see it without any workbook reader).
enum class InputKind { File, XlsxParts, BiffStream, SheetText };
InputKind kindOf(const uint8_t* data, size_t size);

// The workbook file the input stands for, written into this process's scratch folder; empty for a
// sheet given as text.
QString writeWorkbook(const uint8_t* data, size_t size);

// The first sheet the input stands for, read the way the import windows read it (the workbook reader
// and its message) or made from the text; false when the reader refused the file.
bool sheetOf(const uint8_t* data, size_t size, ScriptedPrompts& prompts, SheetData* sheet);

// A file in this process's scratch folder (removed when the process ends).
QString scratchPath(const QString& name);

// Rows of a text sheet.
SheetData sheetFromText(const QByteArray& text);

}  // namespace qhfb::fuzz
