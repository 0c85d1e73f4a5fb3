// @ts-check
// The browser's keys to the program while the screen has the focus; F12 leaves it, a
// paste types its characters.
import { typedCodes } from './characters.js';
import { element, facts, fromUnicode } from './embedded.js';
import { kModifierCodes, keyRules } from './key_rules.js';
import { canvas } from './screen.js';
import { session } from './session.js';
import { heldKeys } from './typematic.js';

const rules = keyRules(facts, fromUnicode);
const kAction = { press: facts.calls.press, repeat: facts.calls.repeat, release: facts.calls.release };

/**
 * @param {number} make
 * @param {boolean} extended
 * @param {number} ch
 * @param {number} mods
 * @param {number} action
 */
const sendKey = (make, extended, ch, mods, action) => {
  if (!session.running) return;
  const call = /** @type {const} */ ([make, extended ? 1 : 0, ch, mods, action]);
  if (programTakesKeys && window.Module._numino_key) window.Module._numino_key(...call);
  else keysBeforeTheProgram.push(call);
};
// The title shows before the program has compiled: the keys pressed meanwhile wait here,
// in order, until the program runs.
/** @type {(readonly [number, number, number, number, number])[]} */
const keysBeforeTheProgram = [];
let programTakesKeys = false;
/** The program runs and waits for its first key: the keys pressed so far go to it. */
export const programRuns = () => {
  programTakesKeys = true;
  for (const call of keysBeforeTheProgram.splice(0)) {
    if (window.Module._numino_key) window.Module._numino_key(...call);
  }
};

const held = heldKeys({
  send: (key, action) => sendKey(key.make, key.extended, key.ch, key.mods, kAction[action]),
  repeats: rules.repeats,
  sendsRelease: rules.sendsRelease,
  timers: { setTimeout: (run, ms) => window.setTimeout(run, ms), clearTimeout: (id) => window.clearTimeout(id) },
});
export const { release, releaseAll } = held;

/**
 * A PC key pressed (and held until released): false for a key the PC had not.
 * @param {string} code
 * @param {number} mods
 * @param {number} ch
 */
export const press = (code, mods, ch) => {
  const key = rules.pcKeyOf(code, mods, ch);
  if (!key) return false;
  if (!kModifierCodes.has(code)) session.begun = true;
  held.press(code, key);
  return true;
};

/**
 * One character typed by no key of the PC's (the make code 0, as Alt+digits typed it).
 * @param {number} code
 */
const typeCode = (code) => {
  session.begun = true;
  sendKey(0, false, code, 0, facts.calls.press);
  sendKey(0, false, code, 0, facts.calls.release);
};

/**
 * Each character of a text the PC can show, typed as by Alt+digits.
 * @param {string} text
 * @param {(code: number) => boolean} [wanted]
 */
export const typeText = (text, wanted = () => true) => {
  for (const code of typedCodes(fromUnicode, text)) if (wanted(code)) typeCode(code);
};

/**
 * A character from a key the PC had not (a layout's extra key, an input method, an
 * on-screen keyboard): typed as the character alone, as the PC's Alt+digits typed one.
 * @param {KeyboardEvent} e
 */
const typeCharacter = (e) => {
  const chars = [...e.key];
  if (chars.length !== 1 || e.ctrlKey || e.metaKey) return false;
  const codes = typedCodes(fromUnicode, chars[0]);
  if (!codes.length) return false;
  e.preventDefault();
  typeCode(codes[0]);
  return true;
};

/**
 * Ctrl+V and Shift+Ins paste, as everywhere else in the browser: the page's paste handler
 * types what comes (the PC's Ctrl+V, a control character, is given up for it).
 * @param {KeyboardEvent} e
 * @param {string} code
 */
const isPaste = (e, code) => (code === 'KeyV' && e.ctrlKey && !e.altKey) ||
    (code === 'Insert' && e.shiftKey && !e.ctrlKey && !e.altKey);

// The keys go to the program while the screen has the focus (the canvas, the page
// itself, or the field the system keyboard types into); a control keeps its own keys.
export const typing = element('typing', HTMLInputElement);
const screenHasFocus = () => {
  const focused = document.activeElement;
  return !focused || focused === document.body || focused === canvas || focused === typing;
};
// F12 leaves the screen as Tab would elsewhere: to the next control after it (the first
// one where none follows), Shift+F12 to the one before it. The PC keyboard had no F12,
// so the program never used it. Before the run's first key Tab moves on as well.
const kLeaveKey = 'F12';
/** @param {boolean} backwards */
const leaveScreen = (backwards) => {
  releaseAll();
  const controls = [...document.querySelectorAll('button, input, select, [tabindex="0"]')]
    .filter((c) => c instanceof HTMLElement)
    .filter((c) => c === canvas ||
      (c.offsetParent !== null && !(/** @type {HTMLInputElement} */ (c)).disabled && c.tabIndex >= 0));
  const at = controls.indexOf(canvas);
  const before = controls.slice(0, at), after = controls.slice(at + 1);
  const next = backwards ? before.pop() || after.pop() : after[0] || before[0];
  if (next) next.focus();
};

/** @param {KeyboardEvent} e */
const onKeyDown = (e) => {
  if (e.isComposing || !screenHasFocus()) return;
  const code = rules.codeOf(e);
  if (code === kLeaveKey) { e.preventDefault(); leaveScreen(e.shiftKey); return; }
  // The browser's own menu key: no context menu over the screen.
  if (code === 'ContextMenu') { e.preventDefault(); return; }
  if (!session.running) {
    // After the end the program's keys mean nothing to the browser either (no reload,
    // no help tab) until the focus leaves the screen or a new run starts.
    if (session.ended && rules.isPcKey(code) && code !== 'Tab') e.preventDefault();
    return;
  }
  if (code === 'Tab' && !session.begun) return;
  if (isPaste(e, code)) return;
  if (!rules.isPcKey(code)) {
    typeCharacter(e);  // otherwise a key the PC had not: the browser keeps it
    return;
  }
  e.preventDefault();
  if (e.repeat) return;  // the page repeats at the PC's own rate
  const altGraph = e.getModifierState && e.getModifierState('AltGraph');
  const mods = rules.modifiersOf(e, altGraph);
  press(code, mods, rules.characterOf(e, code, mods));
};
/** @param {KeyboardEvent} e */
const onKeyUp = (e) => {
  const code = rules.codeOf(e);
  if (code === 'ContextMenu' && screenHasFocus()) { e.preventDefault(); return; }
  if (!rules.isPcKey(code) || !held.isHeld(code)) return;
  e.preventDefault();
  release(code);
};
document.addEventListener('keydown', onKeyDown);
document.addEventListener('keyup', onKeyUp);
window.addEventListener('blur', releaseAll);
document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
// Shift+F10 is the program's; neither it nor the menu key opens a menu over the screen
// (the browser raises it at the focus, with no mouse button), nor does a click on it.
const screenWrap = element('screen-wrap', HTMLElement);
document.addEventListener('contextmenu', (e) => {
  if (!session.running && !session.ended) return;
  const byKey = e.button !== 2 && screenHasFocus();
  if (byKey || (e.target instanceof Node && screenWrap.contains(e.target))) e.preventDefault();
});

// A paste at the question types its characters as keys (control characters dropped).
document.addEventListener('paste', (e) => {
  if (!session.running || !screenHasFocus()) return;
  e.preventDefault();
  typeText((e.clipboardData && e.clipboardData.getData('text')) || '', (code) => code !== 127);
});
