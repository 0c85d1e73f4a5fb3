// @ts-check
// Keys held down: each sends its press, then repeats at the PC's typematic rate until it
// is released, and its release and repeats send the same key as its press did.
import { kRepeatDelayMs, kRepeatMs } from './geometry.js';

/**
 * @typedef {'press' | 'repeat' | 'release'} KeyAction
 * @typedef {import('./key_rules.js').PcKey} PcKey
 * @typedef {object} Timers
 * @property {(run: () => void, ms: number) => number} setTimeout
 * @property {(id: number) => void} clearTimeout
 */

/**
 * @param {object} how
 * @param {(key: PcKey, action: KeyAction) => void} how.send
 * @param {(code: string, key: PcKey) => boolean} how.repeats
 * @param {(key: PcKey) => boolean} how.sendsRelease
 * @param {Timers} how.timers
 */
export const heldKeys = ({ send, repeats, sendsRelease, timers }) => {
  /** @type {Map<string, {key: PcKey, timer: number}>} */
  const held = new Map();

  /** @param {string} code */
  const release = (code) => {
    const entry = held.get(code);
    if (!entry) return;
    held.delete(code);
    if (entry.timer) timers.clearTimeout(entry.timer);
    entry.timer = 0;
    if (sendsRelease(entry.key)) send(entry.key, 'release');
  };

  /**
   * @param {string} code
   * @param {PcKey} key
   */
  const press = (code, key) => {
    if (held.has(code)) release(code);
    const entry = { key, timer: 0 };
    held.set(code, entry);
    send(key, 'press');
    if (!repeats(code, key)) return;
    const repeat = () => {
      send(key, 'repeat');
      entry.timer = timers.setTimeout(repeat, kRepeatMs);
    };
    entry.timer = timers.setTimeout(repeat, kRepeatDelayMs);
  };

  const releaseAll = () => { for (const code of [...held.keys()]) release(code); };
  /** @param {string} code */
  const isHeld = (code) => held.has(code);

  return { press, release, releaseAll, isHeld };
};
