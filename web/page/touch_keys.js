// @ts-check
// The on-screen keys, for phones and tablets, and the system keyboard at the question.
import { element, facts } from './embedded.js';
import { press, release, typeText, typing } from './keyboard.js';
import { canvas, screen } from './screen.js';
import { fit } from './screen_size.js';
import { session } from './session.js';

const { shiftBit, ctrlBit } = facts.calls;
/** @type {Record<string, [string, number, string]>} label -> [code, modifiers, the letter it types] */
const kTouchKeys = {
  F1: ['F1', 0, ''], F2: ['F2', 0, ''], F3: ['F3', 0, ''], F4: ['F4', 0, ''], F5: ['F5', 0, ''],
  F6: ['F6', 0, ''], Enter: ['Enter', 0, ''], Esc: ['Escape', 0, ''], Y: ['KeyY', shiftBit, 'Y'],
  N: ['KeyN', shiftBit, 'N'], Backspace: ['Backspace', 0, ''], 'Ctrl+P': ['KeyP', ctrlBit, ''],
  'Ctrl+S': ['KeyS', ctrlBit, ''], 'Ctrl+Break': ['Pause', ctrlBit, ''],
};
/**
 * The character an on-screen key types: a control key's as the PC has it, else its letter.
 * @param {string} code
 * @param {number} mods
 * @param {string} letter
 */
const characterOf = (code, mods, letter) => {
  const control = facts.controlKeys[code];
  if (control) return control[(mods & shiftBit ? 1 : 0) + (mods & ctrlBit ? 2 : 0)];
  return letter ? /** @type {number} */ (letter.codePointAt(0)) : 0;
};
const touchRow = element('touch-keys', HTMLElement);
for (const [label, [code, mods, letter]] of Object.entries(kTouchKeys)) {
  const ch = characterOf(code, mods, letter);
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  // Held, the key repeats at the PC's typematic rate until the finger lifts.
  button.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (e.pointerId !== undefined && button.setPointerCapture) button.setPointerCapture(e.pointerId);
    press(code, mods, ch);
  });
  for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    button.addEventListener(end, () => release(code));
  }
  // A keyboard or a switch presses the button as a click: the key goes once.
  button.addEventListener('click', (e) => {
    if (e.detail !== 0) return;
    press(code, mods, ch);
    release(code);
  });
  touchRow.appendChild(button);
}
// The system keyboard at the printer question: characters typed into a hidden field.
typing.addEventListener('input', () => {
  typeText(typing.value);
  typing.value = '';
});
const showKeys = element('show-keys', HTMLButtonElement);
/** @param {boolean} shown */
const showTouchKeys = (shown) => {
  touchRow.hidden = !shown;
  showKeys.setAttribute('aria-expanded', String(shown));
};
showKeys.addEventListener('click', () => {
  showTouchKeys(touchRow.hidden);
  fit();
});
const coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
showTouchKeys(coarse);
// A tap on the screen while the program waits for typing opens the system keyboard;
// anywhere else (a pause at the question too) it is a key (the space bar), so it goes
// on where any key does.
canvas.addEventListener('click', (e) => {
  const pointerType = /** @type {PointerEvent} */ (e).pointerType;
  const touched = pointerType ? pointerType !== 'mouse' : coarse;
  if (!touched || !session.running) return;
  if (screen.cursor.visible && !session.paused) { typing.focus(); return; }
  press('Space', 0, 32);
  release('Space');
});
