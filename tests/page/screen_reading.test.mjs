import assert from 'node:assert/strict';
import { test } from 'node:test';

import { blockWord, isBlockLetterRow, readableRows, rowText } from '../../web/page/screen_reading.js';

test('a row reads as its characters, the codes 0 and 255 as blanks, trailing blanks cut', () => {
  const glyphs = Array.from({ length: 256 }, (_, code) => code);
  glyphs[0xdb] = 0x2588;
  const cells = new Uint8Array(2 * 2 * 4);
  [0x41, 0, 0xdb, 0xff, 0x20, 0x42, 0xff, 0].forEach((code, i) => { cells[2 * i] = code; });
  assert.equal(rowText(cells, 0, 4, glyphs), 'A \u2588');
  assert.equal(rowText(cells, 1, 4, glyphs), ' B');
});

test('block letters are rows of capitals, each word one letter', () => {
  for (const [text, block] of [
    ['LL     OOO', true], ['  L   O O  ', true], ['LLLL', false], ['Ll OO', false],
    ['LO OO', false], ['L1 OO', false], ['', false],
  ]) {
    assert.equal(isBlockLetterRow(text), block, text);
  }
});

// LOTTO in block letters of five columns, six blank columns apart.
const kLetters = {
  L: ['L    ', 'L    ', 'L    ', 'LLLLL'],
  O: [' OOO ', 'O   O', 'O   O', ' OOO '],
  T: ['TTTTT', '  T  ', '  T  ', '  T  '],
};
const kLotto = [0, 1, 2, 3].map((r) => [...'LOTTO'].map((l) => kLetters[l][r]).join('      ').trimEnd());

test('rows of block letters read as their word, letters four blank columns apart', () => {
  assert.equal(blockWord(kLotto), 'LOTTO');
  assert.equal(blockWord(['AA    B', 'A     B', 'AA    B']), 'AB');
  assert.equal(blockWord(['AA   B', 'A    B', 'AA   B']), 'A');
});

test('three block-letter rows or more become one line; fewer stay as they are', () => {
  assert.deepEqual(readableRows(['Title', ...kLotto, 'End']),
                   ['Title', 'LOTTO (in block letters)', '', '', '', 'End']);
  assert.deepEqual(readableRows(['AA BB', 'AA BB', 'x']), ['AA BB', 'AA BB', 'x']);
});
