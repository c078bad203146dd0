// Writes a one-sheet workbook with the npm package `xlsx`, for reader tests.
// Usage: node write_sheet.js OUT BOOKTYPE BOOKSST < cells.json
//   BOOKTYPE: xlsx or biff8; BOOKSST: true or false; cells.json: [[row, col, value], ...] from 1,
//   a value being a string or a number.
const XLSX = require('xlsx');
const fs = require('fs');
const [out, bookType, bookSST] = process.argv.slice(2);
const cells = JSON.parse(fs.readFileSync(0, 'utf8'));
const ws = {};
let maxR = 0, maxC = 0;
for (const [r, c, v] of cells) {
  ws[XLSX.utils.encode_cell({ r: r - 1, c: c - 1 })] = typeof v === 'number' ? { t: 'n', v } : { t: 's', v };
  maxR = Math.max(maxR, r - 1);
  maxC = Math.max(maxC, c - 1);
}
ws['!ref'] = XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: maxR, c: maxC } });
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, ws, 'Sheet1');
XLSX.writeFile(wb, out, { bookType, bookSST: bookSST === 'true' });
