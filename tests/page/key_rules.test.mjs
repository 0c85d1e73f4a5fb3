import assert from 'node:assert/strict';
import { test } from 'node:test';

import { keyRules } from '../../web/page/key_rules.js';
import { facts, fromUnicode } from './pc_facts.mjs';

const rules = keyRules(facts, fromUnicode);
const { shiftBit: S, ctrlBit: C, altBit: A } = facts.calls;
const event = (fields) => ({ code: '', key: '', location: 0, shiftKey: false, ctrlKey: false,
  altKey: false, ...fields });

test('a browser key is the PC key of its make code, the separate keys with the prefix', () => {
  for (const [code, mods, make, extended] of [
    ['KeyA', 0, 0x1e, false], ['KeyP', 0, 0x19, false], ['Enter', 0, 0x1c, false],
    ['NumpadEnter', 0, 0x1c, true], ['Numpad8', 0, 0x48, false], ['ArrowUp', 0, 0x48, true],
    ['F1', 0, 0x3b, false], ['PrintScreen', 0, 0x37, true], ['NumLock', 0, 0x45, false],
    ['Pause', C, facts.makeCodes.pause, false],
    // Ctrl+P and Ctrl+S stand for Ctrl+PrtSc and Ctrl+NumLock, with Alt too.
    ['KeyP', C, 0x37, true], ['KeyP', C | A, 0x37, true], ['KeyS', C, 0x45, false],
    ['KeyS', S | C, 0x45, false], ['KeyS', A, 0x1f, false],
  ]) {
    const key = rules.pcKeyOf(code, mods, 0);
    assert.deepEqual(key && [key.make, key.extended, key.mods], [make, extended, mods], `${code} ${mods}`);
  }
});

test('a stand-in types no character; other keys keep theirs', () => {
  assert.equal(rules.pcKeyOf('KeyP', C, 16)?.ch, 0);
  assert.equal(rules.pcKeyOf('KeyP', 0, 112)?.ch, 112);
});

test('keys the PC had not are none of its keys', () => {
  for (const code of ['F13', 'MetaLeft', 'Lang1', 'IntlRo', '']) {
    assert.equal(rules.pcKeyOf(code, 0, 0), null, code);
    assert.equal(rules.isPcKey(code), false, code);
  }
});

test('an event that names no physical key is taken for the key its character is on', () => {
  for (const [fields, code] of [
    [{ code: 'KeyQ', key: 'a' }, 'KeyQ'],
    [{ key: 'a' }, 'KeyA'], [{ key: 'A' }, 'KeyA'], [{ key: '!' }, 'Digit1'], [{ key: ' ' }, 'Space'],
    [{ code: 'Unidentified', key: 'Esc' }, 'Escape'], [{ key: 'Up' }, 'ArrowUp'],
    [{ key: '8', location: 3 }, 'Numpad8'], [{ key: 'ArrowUp', location: 3 }, 'Numpad8'],
    [{ key: 'Enter', location: 3 }, 'NumpadEnter'], [{ key: 'Enter' }, 'Enter'],
    [{ key: 'Shift', location: 2 }, 'ShiftRight'], [{ key: 'Control', location: 1 }, 'ControlLeft'],
    [{ key: 'AltGraph' }, 'AltRight'], [{ key: 'F11' }, 'F11'], [{ key: 'Dead' }, ''],
  ]) {
    assert.equal(rules.codeOf(event(fields)), code, JSON.stringify(fields));
  }
});

test('AltGr is neither Ctrl nor Alt', () => {
  for (const [fields, altGraph, mods] of [
    [{ shiftKey: true }, false, S], [{ ctrlKey: true, altKey: true }, false, C | A],
    [{ ctrlKey: true, altKey: true }, true, 0], [{ shiftKey: true, ctrlKey: true, altKey: true }, true, S],
  ]) {
    assert.equal(rules.modifiersOf(event(fields), altGraph), mods, JSON.stringify(fields));
  }
});

test('a key types the PC character its layout shows, the control characters with Ctrl', () => {
  for (const [code, key, mods, ch] of [
    ['KeyA', 'a', 0, 97], ['KeyA', 'A', S, 65], ['KeyA', 'a', C, 1], ['KeyA', 'a', A, 0],
    ['BracketLeft', '[', C, 27], ['Digit2', '2', C, 0], ['KeyQ', 'é', 0, 0x82], ['KeyQ', '€', 0, 0],
    ['Enter', 'Enter', 0, 13], ['Enter', 'Enter', C, 10], ['NumpadEnter', 'Enter', 0, 13],
    ['Escape', 'Escape', S, 27], ['Backspace', 'Backspace', 0, 8], ['Backspace', 'Backspace', C, 127],
    ['Tab', 'Tab', 0, 9], ['F1', 'F1', 0, 0], ['ArrowUp', 'ArrowUp', 0, 0],
    // A key that names no physical key types what its `key` is.
    ['', 'Enter', 0, 13], ['', 'Enter', C, 0],
  ]) {
    assert.equal(rules.characterOf(event({ code, key }), code, mods), ch, `${code} ${key} ${mods}`);
  }
});

test('modifiers, locks and Pause do not repeat; Pause sends no release', () => {
  for (const [code, repeats, releases] of [
    ['KeyA', true, true], ['ArrowUp', true, true], ['ShiftLeft', false, true], ['CapsLock', false, true],
    ['NumLock', false, true], ['Pause', false, false], ['KeyS', true, true],
  ]) {
    const key = rules.pcKeyOf(code, 0, 0);
    assert.ok(key, code);
    assert.equal(rules.repeats(code, key), repeats, code);
    assert.equal(rules.sendsRelease(key), releases, code);
  }
});
