import assert from 'node:assert/strict';
import { test } from 'node:test';

import { scalesFor } from '../../web/page/scales.js';

test('the screen is shown whole-pixel sharp where that fills most of the space', () => {
  for (const [mode, w, h, scales] of [
    ['sharp', 1312, 864, [2, 2]], ['sharp', 1400, 900, [2, 2]], ['sharp', 1900, 1000, [2, 2]],
    ['sharp', 2000, 1300, [3, 3]],
    ['sharp', 1250, 864, [1250 / 656, 1250 / 656]], ['sharp', 600, 300, [300 / 432, 300 / 432]],
    ['fit', 1400, 900, [900 / 432, 900 / 432]], ['fit', 1312, 1000, [2, 2]], ['fit', 656, 432, [1, 1]],
    ['4:3', 1600, 900, [1200 / 656, 900 / 432]], ['4:3', 800, 900, [800 / 656, 600 / 432]],
  ]) {
    assert.deepEqual(scalesFor(mode, w, h, 656, 432), scales, `${mode} ${w}x${h}`);
  }
});
