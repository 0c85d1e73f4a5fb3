// @ts-check
// The printer's bytes as lines of paper: CR goes back to the line's start (the next text
// overwrites), LF to the next line at the same column, FF to a new page, BS one column
// back; other control characters print as blanks, the rest as their PC glyphs.

// The printer's bytes as they came, in a buffer that doubles as it fills.
export class ByteLog {
  constructor() { this.data = new Uint8Array(4096); this.length = 0; }
  /** @param {number} byte */
  push(byte) {
    if (this.length === this.data.length) {
      const larger = new Uint8Array(2 * this.data.length);
      larger.set(this.data);
      this.data = larger;
    }
    this.data[this.length++] = byte;
  }
  bytes() { return this.data.subarray(0, this.length); }
}

export const kNewPage = null;  // in a queue of set lines

/**
 * The line being printed, and the lines (or page breaks) set since they were last shown.
 * @typedef {object} Lines
 * @property {(string | null)[]} queue  finished lines, kNewPage for a form feed
 * @property {string[]} line  the line under the head, a character a column
 * @property {number} col  the head's column
 */

/** @returns {Lines} */
export const newLines = () => ({ queue: [], line: [], col: 0 });

/**
 * One byte onto the paper.
 * @param {Lines} lines
 * @param {number} byte
 * @param {number[]} glyphs  code -> Unicode
 */
export const setByte = (lines, byte, glyphs) => {
  const endLine = () => { lines.queue.push(lines.line.join('')); lines.line = []; lines.col = 0; };
  if (byte === 10) {
    const keep = lines.col;
    endLine();
    lines.col = keep;
    lines.line = Array(keep).fill(' ');
  } else if (byte === 13) {
    lines.col = 0;
  } else if (byte === 12) {
    if (lines.line.length) endLine();
    lines.queue.push(kNewPage);
  } else if (byte === 8) {
    lines.col = Math.max(0, lines.col - 1);
  } else {
    const ch = byte < 32 ? ' ' : String.fromCodePoint(glyphs[byte]);
    while (lines.line.length < lines.col) lines.line.push(' ');
    lines.line[lines.col++] = ch;
  }
};

/** @param {number} n */
const twoDigits = (n) => String(n).padStart(2, '0');
/**
 * A local date and time as 2024-05-06<dateTimeGap>07<timeGap>08<timeGap>09.
 * @param {Date} d
 * @param {string} dateTimeGap
 * @param {string} timeGap
 */
export const stamp = (d, dateTimeGap, timeGap) =>
  `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}${dateTimeGap}` +
  `${twoDigits(d.getHours())}${timeGap}${twoDigits(d.getMinutes())}${timeGap}${twoDigits(d.getSeconds())}`;
