import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ByteLog, kNewPage, newLines, setByte, stamp } from '../../web/page/paper_lines.js';

// Code page 437 where the test looks: ASCII as itself, 0x82 é, 0xB0 a light shade.
const glyphs = Array.from({ length: 256 }, (_, code) => code);
glyphs[0x82] = 0xe9;
glyphs[0xb0] = 0x2591;

const printed = (text) => {
  const lines = newLines();
  for (const ch of text) setByte(lines, ch.charCodeAt(0), glyphs);
  return { queue: lines.queue, line: lines.line.join(''), col: lines.col };
};

test('CR goes back to the start, LF down at the same column, FF to a new page, BS one back', () => {
  for (const [bytes, queue, line, col] of [
    ['AB', [], 'AB', 2],
    ['AB\rC', [], 'CB', 1],
    ['AB\r\nC', ['AB'], 'C', 1],
    ['AB\nC', ['AB'], '  C', 3],
    ['AB\n\n', ['AB', '  '], '  ', 2],
    ['AB\fC', ['AB', kNewPage], 'C', 1],
    ['\f\f', [kNewPage, kNewPage], '', 0],
    ['AB\r\f', ['AB', kNewPage], '', 0],
    ['AB\bC', [], 'AC', 2],
    ['\b\bA', [], 'A', 1],
    ['A\r\b\bB', [], 'B', 1],
    ['A\t\x1bB', [], 'A  B', 4],
    ['\x82\xb0', [], '\u00e9\u2591', 2],
    ['A\rBC\rD\n', ['DC'], ' ', 1],
  ]) {
    assert.deepEqual(printed(bytes), { queue, line, col }, JSON.stringify(bytes));
  }
});

test('the byte log keeps every byte as it grows', () => {
  const log = new ByteLog();
  const all = Array.from({ length: 10000 }, (_, i) => (i * 7) & 0xff);
  for (const byte of all) log.push(byte);
  assert.equal(log.length, all.length);
  assert.deepEqual([...log.bytes()], all);
});

test('a run is stamped with its local date and time', () => {
  const at = new Date(2024, 4, 6, 7, 8, 9);
  assert.equal(stamp(at, ' ', ':'), '2024-05-06 07:08:09');
  assert.equal(stamp(at, '-', ''), '2024-05-06-070809');
  assert.equal(stamp(new Date(1999, 11, 31, 23, 59, 58), 'T', ':'), '1999-12-31T23:59:58');
});
