// @ts-check
// The screen as text for assistive technology: a mirror of the rows to read at will,
// and a live region that announces only the lines that are new (a result, a prompt, an
// error report), not the rows a scroll moved. Block letters read as their word.
import { element, glyphs } from './embedded.js';
import { kCols, kRows } from './geometry.js';
import { screen } from './screen.js';
import { readableRows, rowText } from './screen_reading.js';
import { session } from './session.js';

/** @type {HTMLElement[]} */
const liveRows = [];
const mirror = element('screen-text', HTMLElement);
const news = element('screen-news', HTMLElement);
const cursorText = element('screen-cursor', HTMLElement);
const kNewsKept = 12;
for (let r = 0; r < kRows; ++r) {
  const div = document.createElement('div');
  mirror.appendChild(div);
  liveRows.push(div);
}
let shownLines = new Map();  // line text -> how often the last screen held it
/** @type {string[]} */
let shownRows = [];
/** @param {string[]} lines */
const announce = (lines) => {
  for (const line of lines) {
    const div = document.createElement('div');
    div.textContent = line;
    news.appendChild(div);
  }
  while (news.childElementCount > kNewsKept) news.firstElementChild?.remove();
};
export const updateLiveText = () => {
  const texts = [];
  for (let r = 0; r < kRows; ++r) texts.push(rowText(screen.cells, r, kCols, glyphs));
  const rows = readableRows(texts);
  const counts = new Map();
  /** @type {string[]} */
  const fresh = [];
  rows.forEach((text, r) => {
    if (liveRows[r].textContent !== text) liveRows[r].textContent = text;
    if (!text.trim()) return;
    const seen = (counts.get(text) || 0) + 1;
    counts.set(text, seen);
    // New where this screen holds the line more often than the last one did.
    // The answer being typed at the cursor is no news (the keys were); a line the
    // program is still printing is news as a whole.
    const before = shownRows[r] || '';
    const typed = session.waiting && screen.cursor.visible && r === screen.cursor.row - 1 &&
        before.trim() && (text.startsWith(before) || before.startsWith(text));
    if (seen > (shownLines.get(text) || 0) && !typed) fresh.push(text.trim());
  });
  shownLines = counts;
  shownRows = rows;
  if (fresh.length) announce(fresh);
  const { row, col, visible } = screen.cursor;
  // What the program waits for: the answer at the cursor, or a key after the last line.
  const lastLine = [...rows].reverse().find((text) => text.trim()) || '';
  let where = '';
  if (visible) {
    where = `Cursor at row ${row}, column ${col}: ${rows[row - 1].slice(0, col - 1).trim() || 'an empty line'}`;
  } else if (session.waiting && session.running) {
    where = `Waiting for a key: ${lastLine.trim()}`;
  }
  if (cursorText.textContent !== where) cursorText.textContent = where;
};
