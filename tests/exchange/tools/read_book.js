// Prints every worksheet of a workbook as JSON, read by the npm package `xlsx` (a reader independent
// of ours): [{"name": ..., "cells": [[row, col, text], ...], "widths": [chars or null, ...]}, ...],
// sheets in workbook order, rows and columns from 1, texts as a person sees them.
// Usage: node read_book.js FILE
const XLSX = require('xlsx');
const wb = XLSX.readFile(process.argv[2], { cellStyles: true });
const out = wb.SheetNames.map((name) => {
  const ws = wb.Sheets[name];
  const cells = [];
  for (const ref of Object.keys(ws)) {
    if (ref[0] === '!') continue;
    const at = XLSX.utils.decode_cell(ref);
    const cell = ws[ref];
    if (cell.v === undefined || cell.v === '') continue;
    cells.push([at.r + 1, at.c + 1, cell.t === 'n' ? String(cell.v) : cell.v]);
  }
  cells.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const widths = (ws['!cols'] || []).map((c) => (c && c.wch !== undefined ? c.wch : null));
  return { name, cells, widths };
});
process.stdout.write(JSON.stringify(out));
