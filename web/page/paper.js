// @ts-check
// The paper view of the printer. Every run prints on a sheet of its own, headed by the
// run's start. Its lines are set as the bytes come and put on the page at the next frame,
// only what is new, so a byte costs the same on the thousandth page as on the first. A page
// after the last form feed that holds only blanks is not shown.
import { element, glyphs } from './embedded.js';
import { ByteLog, kNewPage, newLines, setByte, stamp } from './paper_lines.js';
import { paintRequested, screen } from './screen.js';

const paper = element('paper', HTMLElement);
const paperPages = element('paper-pages', HTMLElement);
export const printerOff = element('printer-off', HTMLInputElement);
const downloadAll = element('paper-download-all', HTMLButtonElement);

/**
 * @typedef {import('./paper_lines.js').Lines & {
 *   element: HTMLElement, page: HTMLElement | null, tail: HTMLElement | null, held: string[],
 *   block: Text | null, blockLines: number
 * }} Sheet
 */
/**
 * @typedef {object} Run
 * @property {Date} started
 * @property {ByteLog} bytes
 * @property {Sheet | null} sheet
 * @property {number} downloaded  how many of its bytes were downloaded or printed
 */
/** @type {Run[]} */
export const runs = [];

/** A new run, the last of the runs. */
export const newRun = () => {
  runs.push({ started: new Date(), bytes: new ByteLog(), sheet: null, downloaded: 0 });
};

/** @param {Date} started */
const newSheet = (started) => {
  const section = document.createElement('section');
  section.className = 'sheet';
  const heading = document.createElement('h3');
  heading.textContent = `Run of ${stamp(started, ' ', ':')}`;
  section.appendChild(heading);
  paperPages.appendChild(section);
  paper.hidden = false;
  /** @type {Sheet} */
  const sheet = {
    element: section, page: null, tail: null, held: [], block: null, blockLines: 0, ...newLines(),
  };
  startPage(sheet);
  return sheet;
};
/**
 * A page on the sheet, with the lines held for it. Its lines are in blocks of a few dozen,
 * new lines added to the last: the browser then lays out one block's lines and walks a
 * few dozen blocks, however long the page. The line being printed is a block of its own,
 * the last.
 * @param {Sheet} sheet
 */
const startPage = (sheet) => {
  const page = document.createElement('div');
  page.className = 'page paper-type';
  sheet.tail = document.createElement('div');
  page.appendChild(sheet.tail);
  sheet.element.appendChild(page);
  sheet.page = page;
  sheet.block = null;
  const held = sheet.held;
  sheet.held = [];
  putLines(sheet, held);
};
const kBlockLines = 48;
/**
 * @param {Sheet} sheet
 * @param {string[]} lines
 */
const putLines = (sheet, lines) => {
  for (let from = 0; from < lines.length && sheet.page;) {
    if (!sheet.block || sheet.blockLines === kBlockLines) {
      const block = document.createElement('div');
      sheet.block = block.appendChild(document.createTextNode(''));
      sheet.blockLines = 0;
      sheet.page.insertBefore(block, sheet.tail);
    }
    const taken = lines.slice(from, from + kBlockLines - sheet.blockLines);
    sheet.block.appendData(`${taken.join('\n')}\n`);
    sheet.blockLines += taken.length;
    from += taken.length;
  }
};

/** @param {Sheet} sheet */
const showSheet = (sheet) => {
  /** @type {string[]} */
  let lines = [];
  for (const item of sheet.queue) {
    if (item === kNewPage) {
      if (sheet.page) putLines(sheet, lines); else startPage(sheet);
      lines = [];
      sheet.page = null;  // the next page is started when it gets something to show
      sheet.tail = null;
    } else if (sheet.page) {
      lines.push(item);
    } else {
      sheet.held.push(item);
      if (item.trim() !== '') startPage(sheet);
    }
  }
  sheet.queue = [];
  if (sheet.page) putLines(sheet, lines);
  const partial = sheet.line.join('');
  if (!sheet.page && partial.trim() !== '') startPage(sheet);
  if (sheet.page && sheet.tail && sheet.tail.textContent !== partial) sheet.tail.textContent = partial;
};

// The paper follows what is printed unless the reader scrolled back.
let followPaper = true;
paperPages.addEventListener('scroll', () => {
  followPaper = paperPages.scrollTop + paperPages.clientHeight >= paperPages.scrollHeight - 8;
}, { passive: true });
let paperFrameRequested = false;
// The paper is set in a frame of its own when the screen paints in this one, so that
// printing adds nothing to the screen's frame; it is never more than a frame late.
let paperPutOff = false;
/** @param {number} time */
const showPaper = (time) => {
  if (!paperPutOff && (screen.paintedAt === time || paintRequested())) {
    paperPutOff = true;
    requestAnimationFrame(showPaper);
    return;
  }
  paperPutOff = false;
  paperFrameRequested = false;
  for (const run of runs) if (run.sheet && run.sheet.queue.length + run.sheet.line.length) showSheet(run.sheet);
  if (followPaper) paperPages.scrollTop = paperPages.scrollHeight;
  downloadAll.hidden = runs.filter((run) => run.sheet).length < 2;
};
const requestPaperFrame = () => {
  if (paperFrameRequested) return;
  paperFrameRequested = true;
  requestAnimationFrame(showPaper);
};
/** @param {number} byte */
export const printByte = (byte) => {
  const run = runs[runs.length - 1];
  run.bytes.push(byte);
  if (!run.sheet) {
    run.sheet = newSheet(run.started);
    fitPaper();
  }
  setByte(run.sheet, byte, glyphs);
  requestPaperFrame();
};

// The paper's type is as large as lets its 80 columns (and margins of a column) fit the width.
const kPaperColumns = 80;
const kPaperMarginEm = 1;
const kPaperLargestPx = 15;
let paperEmPerColumn = 0;
export const fitPaper = () => {
  if (paper.hidden) return;
  if (!paperEmPerColumn) {
    const probe = document.createElement('pre');
    probe.className = 'paper-type paper-probe';
    probe.textContent = 'M'.repeat(kPaperColumns);
    document.body.appendChild(probe);
    paperEmPerColumn = probe.getBoundingClientRect().width / 100 / kPaperColumns;
    probe.remove();
  }
  const size = paperPages.clientWidth / (kPaperColumns * paperEmPerColumn + 2 * kPaperMarginEm);
  paperPages.style.setProperty('--paper-type', `${Math.min(kPaperLargestPx, size).toFixed(3)}px`);
};

/**
 * @param {Uint8Array<ArrayBuffer>} bytes
 * @param {string} name
 */
const download = (bytes, name) => {
  const blob = new Blob([bytes], { type: 'application/octet-stream' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
};
// Printed or downloaded paper is kept: leaving the page then asks nothing for it.
const keepAll = () => { for (const run of runs) run.downloaded = run.bytes.length; };
element('paper-print', HTMLButtonElement).addEventListener('click', () => { keepAll(); window.print(); });
// This run's paper: the run that printed last.
element('paper-download', HTMLButtonElement).addEventListener('click', () => {
  const run = runs.filter((r) => r.sheet).pop();
  if (!run) return;
  run.downloaded = run.bytes.length;
  download(run.bytes.bytes().slice(), `numino-printer-${stamp(run.started, '-', '')}.txt`);
});
downloadAll.addEventListener('click', () => {
  const all = new ByteLog();
  for (const run of runs) for (const byte of run.bytes.bytes()) all.push(byte);
  keepAll();
  download(all.bytes().slice(), 'numino-printer-all-runs.txt');
});
/** Whether some printed paper was neither downloaded nor printed. */
export const paperNotDownloaded = () => runs.some((run) => run.bytes.length > run.downloaded);
/** @param {number} pages */
const scrollPaper = (pages) => paperPages.scrollBy({ top: pages * paperPages.clientHeight * 0.9 });
element('paper-up', HTMLButtonElement).addEventListener('click', () => scrollPaper(-1));
element('paper-down', HTMLButtonElement).addEventListener('click', () => scrollPaper(1));
element('paper-latest', HTMLButtonElement).addEventListener('click', () => {
  followPaper = true;
  paperPages.scrollTop = paperPages.scrollHeight;
});
