// @ts-check
// The PC keyboard made of the browser's key events: which PC key an event is, with which
// shift keys, and the code page 437 character it types.
import { pcCodeOf } from './characters.js';

/**
 * A PC key as the program gets it.
 * @typedef {object} PcKey
 * @property {number} make  its make code
 * @property {boolean} extended  a separate key (E0 prefix)
 * @property {number} ch  the character it types, 0 for none
 * @property {number} mods  the calls' modifier bits
 */

// Events that name no physical key (on-screen and phone keyboards, some drivers send an
// empty or "Unidentified" code): the key their `key` stands for, on the PC's US layout,
// the keypad and the left or right modifier told by `location`.
/** @type {Record<string, string>} */
const kCodeOfKey = {
  Enter: 'Enter', Escape: 'Escape', Esc: 'Escape', Backspace: 'Backspace', Tab: 'Tab',
  ' ': 'Space', Spacebar: 'Space', Pause: 'Pause', Cancel: 'Pause', NumLock: 'NumLock',
  ScrollLock: 'ScrollLock', Scroll: 'ScrollLock', PrintScreen: 'PrintScreen',
  CapsLock: 'CapsLock', Insert: 'Insert', Delete: 'Delete', Del: 'Delete', Home: 'Home',
  End: 'End', PageUp: 'PageUp', PageDown: 'PageDown', ArrowUp: 'ArrowUp', Up: 'ArrowUp',
  ArrowDown: 'ArrowDown', Down: 'ArrowDown', ArrowLeft: 'ArrowLeft', Left: 'ArrowLeft',
  ArrowRight: 'ArrowRight', Right: 'ArrowRight', AltGraph: 'AltRight', ContextMenu: 'ContextMenu',
};
for (let n = 1; n <= 12; ++n) kCodeOfKey[`F${n}`] = `F${n}`;
/** @type {Record<string, string>} */
const kCodeOfKeypadKey = {
  Enter: 'NumpadEnter', Home: 'Numpad7', ArrowUp: 'Numpad8', PageUp: 'Numpad9',
  ArrowLeft: 'Numpad4', Clear: 'Numpad5', ArrowRight: 'Numpad6', End: 'Numpad1',
  ArrowDown: 'Numpad2', PageDown: 'Numpad3', Insert: 'Numpad0', Delete: 'NumpadDecimal',
  '*': 'NumpadMultiply', '-': 'NumpadSubtract', '+': 'NumpadAdd', '/': 'NumpadDivide',
  '.': 'NumpadDecimal', ',': 'NumpadDecimal',
};
for (let n = 0; n <= 9; ++n) kCodeOfKeypadKey[`${n}`] = `Numpad${n}`;
/** @type {Record<string, [string, string]>} */
const kCodeOfModifier = {
  Shift: ['ShiftLeft', 'ShiftRight'], Control: ['ControlLeft', 'ControlRight'], Alt: ['AltLeft', 'AltRight'],
};
const kKeypad = 3;
const kRight = 2;

// Modifiers and locks do not repeat on their own, nor start a run's typing.
export const kModifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
  'AltLeft', 'AltRight', 'CapsLock', 'NumLock', 'ScrollLock']);

/**
 * What of a key event the rules read.
 * @typedef {object} KeyEventLike
 * @property {string} code
 * @property {string} key
 * @property {number} location
 * @property {boolean} shiftKey
 * @property {boolean} ctrlKey
 * @property {boolean} altKey
 */

/**
 * The rules for the PC facts of this build.
 * @param {import('./contract.js').PcFacts} facts
 * @param {Map<number, number>} fromUnicode
 */
export const keyRules = (facts, fromUnicode) => {
  const { keys, controlKeys, ctrlCharacters, characterKeys } = facts;
  const { pause, numLock, prtSc } = facts.makeCodes;
  const { shiftBit, ctrlBit, altBit } = facts.calls;

  /**
   * The physical key of an event, as KeyboardEvent.code names it.
   * @param {KeyEventLike} e
   */
  const codeOf = (e) => {
    if (e.code && e.code !== 'Unidentified') return e.code;
    if (e.location === kKeypad && e.key in kCodeOfKeypadKey) return kCodeOfKeypadKey[e.key];
    if (e.key in kCodeOfModifier) return kCodeOfModifier[e.key][e.location === kRight ? 1 : 0];
    return kCodeOfKey[e.key] || characterKeys[e.key] || '';
  };

  /**
   * @param {KeyEventLike} e
   * @param {boolean} altGraph  AltGr held: it types a character of the layout and is
   *   neither Ctrl nor Alt then
   */
  const modifiersOf = (e, altGraph) => {
    let mods = 0;
    if (e.shiftKey) mods |= shiftBit;
    if (e.ctrlKey && !altGraph) mods |= ctrlBit;
    if (e.altKey && !altGraph) mods |= altBit;
    return mods;
  };

  /**
   * The code page 437 character a key types: what the layout shows on it, with Ctrl the
   * PC's control characters, with Alt none.
   * @param {KeyEventLike} e
   * @param {string} code
   * @param {number} mods
   */
  const characterOf = (e, code, mods) => {
    if (mods & altBit) return 0;
    const control = controlKeys[code] || (mods & ctrlBit ? null : controlKeys[kCodeOfKey[e.key]]);
    if (control) return control[(mods & shiftBit ? 1 : 0) + (mods & ctrlBit ? 2 : 0)];
    if (mods & ctrlBit) return ctrlCharacters[code] || 0;
    const chars = [...e.key];
    if (chars.length !== 1) return 0;
    const cp = /** @type {number} */ (chars[0].codePointAt(0));
    if (cp < 32) return 0;
    return pcCodeOf(fromUnicode, cp);
  };

  /**
   * The PC key a browser key is, or null for a key the PC had not. Ctrl+P and Ctrl+S
   * stand for Ctrl+PrtSc and Ctrl+NumLock, as on every terminal, so the hot keys are the
   * same keys on every keyboard, the on-screen one included; with Alt held too they are
   * Ctrl+Alt+PrtSc and Ctrl+Alt+NumLock, as there.
   * @param {string} code
   * @param {number} mods
   * @param {number} ch
   * @returns {PcKey | null}
   */
  const pcKeyOf = (code, mods, ch) => {
    const entry = keys[code];
    if (!entry) return null;
    if (mods & ctrlBit && code === 'KeyP') return { make: prtSc, extended: true, ch: 0, mods };
    if (mods & ctrlBit && code === 'KeyS') return { make: numLock, extended: false, ch: 0, mods };
    return { make: entry[0], extended: !!entry[1], ch, mods };
  };

  /**
   * Whether a held key repeats at the typematic rate: not the modifiers and locks, nor
   * Pause.
   * @param {string} code
   * @param {PcKey} key
   */
  const repeats = (code, key) => !kModifierCodes.has(code) && key.make !== pause;
  // The PC's Pause key sends no release.
  /** @param {PcKey} key */
  const sendsRelease = (key) => key.make !== pause;

  /** @param {string} code */
  const isPcKey = (code) => code in keys;

  return { codeOf, modifiersOf, characterOf, pcKeyOf, repeats, sendsRelease, isPcKey };
};
