// @ts-check
// The screen read as text: each row in its Unicode characters, and a word written in block
// letters (rows of capitals, each letter drawn with itself) read as that word.

/**
 * A row's text, trailing blanks cut; the codes 0 and 255 show as blanks.
 * @param {Uint8Array} cells  character and attribute per cell
 * @param {number} r  the row, from 0
 * @param {number} cols
 * @param {number[]} glyphs  code -> Unicode
 */
export const rowText = (cells, r, cols, glyphs) => {
  let text = '';
  for (let c = 0; c < cols; ++c) {
    const code = cells[2 * (r * cols + c)];
    text += code === 0 || code === 255 ? ' ' : String.fromCodePoint(glyphs[code]);
  }
  return text.replace(/ +$/, '');
};

/**
 * A row of block letters: only capital letters, each word one letter repeated.
 * @param {string} text
 */
export const isBlockLetterRow = (text) => {
  const words = text.trim().split(/ +/);
  return words.length >= 2 && words.every((w) => /^([A-Z])\1*$/.test(w));
};

/**
 * The word such rows spell: a letter is a run of columns with ink, letters are apart by
 * four blank columns or more, and each reads as the capital it is mostly drawn with.
 * @param {string[]} texts
 */
export const blockWord = (texts) => {
  const width = Math.max(...texts.map((t) => t.length));
  /** @type {Map<string, number>[]} */
  const letters = [];
  /** @type {Map<string, number> | null} */
  let current = null;
  let blanks = 4;
  for (let c = 0; c < width; ++c) {
    const inked = texts.map((t) => t[c] || ' ').filter((ch) => ch !== ' ');
    if (!inked.length) { ++blanks; continue; }
    if (blanks >= 4 || !current) { current = new Map(); letters.push(current); }
    blanks = 0;
    for (const ch of inked) current.set(ch, (current.get(ch) || 0) + 1);
  }
  return letters.map((m) => [...m.entries()].sort((a, b) => b[1] - a[1])[0][0]).join('');
};

/**
 * The rows as a reader hears them: three or more block-letter rows in a row become their
 * word on the first of them, the others empty.
 * @param {string[]} texts
 */
export const readableRows = (texts) => {
  const readable = texts.slice();
  for (let r = 0; r < texts.length;) {
    let end = r;
    while (end < texts.length && isBlockLetterRow(texts[end])) ++end;
    if (end - r >= 3) {
      readable[r] = `${blockWord(texts.slice(r, end))} (in block letters)`;
      for (let k = r + 1; k < end; ++k) readable[k] = '';
      r = end;
    } else {
      r = end + 1;
    }
  }
  return readable;
};
