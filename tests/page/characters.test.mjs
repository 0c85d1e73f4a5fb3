import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pcCodeOf, typedCodes, unicodeToPc } from '../../web/page/characters.js';
import { fromUnicode } from './pc_facts.mjs';

test('Unicode maps to the first printable PC code that shows it', () => {
  const glyphs = Array.from({ length: 256 }, (_, code) => code);
  glyphs[1] = 0x263a;
  glyphs[0x82] = 0xe9;
  glyphs[0x90] = 0xe9;
  const map = unicodeToPc(glyphs);
  assert.equal(map.get(0xe9), 0x82);
  assert.equal(map.get(0x263a), undefined);
  assert.equal(map.get(0x41), 0x41);
});

test('typed text is the PC codes it can show, control characters and the unknown dropped', () => {
  for (const [text, codes] of [
    ['Ab 1', [65, 98, 32, 49]], ['\u00e9\u00c7', [0x82, 0x80]], ['a\tb\n', [97, 98]],
    ['\u20ac\u{1f600}x', [120]], ['\u2302\x7f', [0x7f]], ['', []],
  ]) {
    assert.deepEqual(typedCodes(fromUnicode, text), codes, JSON.stringify(text));
  }
  assert.equal(pcCodeOf(fromUnicode, 0x2591), 0xb0);
  assert.equal(pcCodeOf(fromUnicode, 0x20ac), 0);
});
