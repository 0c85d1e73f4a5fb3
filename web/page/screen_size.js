// @ts-check
// The screen's size on the page: the space it may take and the chosen way to fill it.
import { element } from './embedded.js';
import { heightPx, widthPx } from './geometry.js';
import { fitPaper } from './paper.js';
import { kSizes, scalesFor } from './scales.js';
import { canvas, placeCursor, setMultiple } from './screen.js';

const kSizeKey = 'numino.size';
const sizeChoice = element('screen-size', HTMLSelectElement);
const storedSize = () => {
  try { return localStorage.getItem(kSizeKey); } catch { return null; }  // storage refused
};
let sizeMode = 'sharp';  // the stored choice is read at the first fit (storage is slow to open)

// As in the style sheet: where the on-screen keys go beside the screen.
const kKeysBeside = '(orientation: landscape) and (max-height: 500px)';
/** @param {HTMLElement} box */
const outerHeight = (box) => {
  const style = getComputedStyle(box);
  return box.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
};
export const fit = () => {
  const dpr = window.devicePixelRatio || 1;
  const box = element('screen-box', HTMLElement);
  // The space the screen may take: its box, less what is under it (the on-screen keys, the
  // status line and size choice) or, on a phone held sideways, beside it.
  const keys = element('touch-keys', HTMLElement);
  const foot = element('screen-foot', HTMLElement);
  const beside = window.matchMedia && window.matchMedia(kKeysBeside).matches;
  const keysSpace = keys.hidden ? 0 : (beside ? keys.offsetWidth : keys.offsetHeight);
  const availW = Math.max(box.clientWidth - (beside ? Math.max(keysSpace, foot.offsetWidth) : 0), 1) * dpr;
  const availH = Math.max(window.innerHeight - (box.getBoundingClientRect().top + window.scrollY) -
                          (beside ? 0 : keysSpace + outerHeight(foot)) - 4, 1) * dpr;
  const [sx, sy] = scalesFor(sizeMode, availW, availH, widthPx, heightPx);
  canvas.style.width = `${(widthPx * sx) / dpr}px`;
  canvas.style.height = `${(heightPx * sy) / dpr}px`;
  const whole = sx === sy && Number.isInteger(sx);
  canvas.classList.toggle('smooth', !whole);
  setMultiple(Math.max(1, Math.ceil(Math.max(sx, sy))));
  placeCursor();
  fitPaper();
};
sizeChoice.addEventListener('change', () => {
  sizeMode = sizeChoice.value;
  try { localStorage.setItem(kSizeKey, sizeMode); } catch { /* kept for this visit only */ }
  fit();
});
window.addEventListener('resize', fit);
// The first fit comes with the first frame's own layout (a resize observation is told
// after layout and before paint), so that no layout is forced before the first frame and
// that frame shows the screen at its size.
export const fitAtFirstLayout = () => {
  const first = new ResizeObserver(() => {
    first.disconnect();
    const stored = storedSize() || '';
    if (kSizes.includes(stored)) sizeMode = stored;
    sizeChoice.value = sizeMode;
    fit();
  });
  first.observe(element('screen-box', HTMLElement));
};
if (window.matchMedia) {
  // A page zoom or a move to another monitor changes the device pixels, not the window.
  const watchPixels = () => {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { fit(); watchPixels(); }, { once: true });
  };
  watchPixels();
}
