import assert from 'node:assert/strict';
import { test } from 'node:test';

import { kRepeatDelayMs, kRepeatMs } from '../../web/page/geometry.js';
import { heldKeys } from '../../web/page/typematic.js';

// A clock the test moves by hand.
const fakeTimers = () => {
  let now = 0, next = 1;
  const due = new Map();
  return {
    setTimeout: (run, ms) => { due.set(next, { at: now + ms, run }); return next++; },
    clearTimeout: (id) => { due.delete(id); },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const [id, first] = [...due.entries()].sort((a, b) => a[1].at - b[1].at)[0] || [];
        if (!first || first.at > end) break;
        due.delete(id);
        now = first.at;
        first.run();
      }
      now = end;
    },
  };
};

const setUp = () => {
  const timers = fakeTimers();
  const sent = [];
  const keys = heldKeys({
    send: (key, action) => sent.push(`${action} ${key.make}`),
    repeats: (code) => code !== 'ShiftLeft' && code !== 'Pause',
    sendsRelease: (key) => key.make !== 197,
    timers,
  });
  return { timers, sent, keys };
};
const key = (make) => ({ make, extended: false, ch: 0, mods: 0 });

test('a held key repeats after the delay, then at the rate, until released', () => {
  assert.equal(kRepeatDelayMs, 500);
  assert.equal(kRepeatMs, 92);
  const { timers, sent, keys } = setUp();
  keys.press('KeyA', key(30));
  for (const [ms, expected] of [
    [kRepeatDelayMs - 1, ['press 30']],
    [1, ['press 30', 'repeat 30']],
    [kRepeatMs - 1, ['press 30', 'repeat 30']],
    [1, ['press 30', 'repeat 30', 'repeat 30']],
    [10 * kRepeatMs, ['press 30', 'repeat 30', 'repeat 30', ...Array(10).fill('repeat 30')]],
  ]) {
    timers.advance(ms);
    assert.deepEqual(sent, expected);
  }
  keys.release('KeyA');
  timers.advance(10 * kRepeatDelayMs);
  assert.deepEqual(sent.slice(-2), ['repeat 30', 'release 30']);
  assert.equal(keys.isHeld('KeyA'), false);
});

test('keys that do not repeat send their press once; Pause sends no release', () => {
  const { timers, sent, keys } = setUp();
  keys.press('ShiftLeft', key(42));
  keys.press('Pause', key(197));
  timers.advance(5 * kRepeatDelayMs);
  keys.releaseAll();
  assert.deepEqual(sent, ['press 42', 'press 197', 'release 42']);
});

test('a key pressed again while held is released first; release of a key not held sends nothing', () => {
  const { timers, sent, keys } = setUp();
  keys.press('KeyA', key(30));
  timers.advance(kRepeatDelayMs - 100);
  keys.press('KeyA', key(30));
  timers.advance(kRepeatDelayMs - 1);
  keys.release('KeyB');
  assert.deepEqual(sent, ['press 30', 'release 30', 'press 30']);
});
