// Prints the first worksheet of a workbook as JSON: [[row, col, text], ...] (rows and columns from 1),
// read by the npm package `xlsx`, an reader independent of ours.
// Usage: node read_sheet.js FILE
const XLSX = require('xlsx');
const wb = XLSX.readFile(process.argv[2], { cellStyles: true });
const ws = wb.Sheets[wb.SheetNames[0]];
const out = [];
for (const ref of Object.keys(ws)) {
  if (ref[0] === '!') continue;
  const cell = ws[ref];
  const at = XLSX.utils.decode_cell(ref);
  const entry = [at.r + 1, at.c + 1, cell.t, cell.v === undefined ? null : cell.v];
  if (cell.s && cell.s.fgColor && cell.s.fgColor.rgb) entry.push(cell.s.fgColor.rgb);
  out.push(entry);
}
out.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
process.stdout.write(JSON.stringify(out));
