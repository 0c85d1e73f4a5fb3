// @ts-check
// The 80x25 screen on a canvas: the cells in the PC's font and colours, the border, the
// blinking text and the cursor.
import { element, facts, font } from './embedded.js';
import {
  heightPx, kBlinkMs, kBorderCells, kCellH, kCellW, kCols, kRows, widthPx,
} from './geometry.js';
import { session } from './session.js';

// The PC's 16 text colours, exact.
const kPalette = facts.palette;

// The picture at the PC's own size, one canvas pixel a dot; the canvas on the page shows it
// at a whole multiple of that, which the browser scales the rest of the way to the space.
const picture = document.createElement('canvas');
picture.width = widthPx;
picture.height = heightPx;
const pictureCtx = /** @type {CanvasRenderingContext2D} */ (picture.getContext('2d', { alpha: false }));
const image = pictureCtx.createImageData(widthPx, heightPx);
const pixels = new Uint32Array(image.data.buffer);
export const canvas = element('screen', HTMLCanvasElement);
const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { alpha: false }));
let multiple = 0;  // canvas pixels per picture pixel; 0 until the first fit
const rgba = kPalette.map((rgb) => {
  // ImageData is RGBA in memory; a little-endian Uint32 reads it as ABGR.
  const r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return ((0xff << 24) | (b << 16) | (g << 8) | r) >>> 0;
});

/** The screen as the program last presented it, and the phases of its blinking. */
export const screen = {
  /** @type {Uint8Array} character and attribute per cell */
  cells: new Uint8Array(2 * kRows * kCols).fill(0).map((v, i) => (i % 2 ? 0x07 : 0x20)),
  cursor: { row: 1, col: 1, visible: false, block: false },
  border: 0,
  blinkOn: true,       // blinking text shown in this phase
  cursorOn: true,      // the cursor mark shown in this phase
  blinking: false,     // some cell blinks
  painted: false,
  paintedAt: -1,       // the animation frame's time of the last paint
};

/** What runs after each painted frame (the screen's text for assistive technology). */
export const afterPaint = { run: () => {} };

/**
 * @param {number} row
 * @param {number} col
 * @param {number} code
 * @param {number} fg
 * @param {number} bg
 */
const paintCell = (row, col, code, fg, bg) => {
  const fgPx = rgba[fg], bgPx = rgba[bg];
  const x0 = (col + kBorderCells) * kCellW;
  const y0 = (row + kBorderCells) * kCellH;
  for (let y = 0; y < kCellH; ++y) {
    const bits = font[code * kCellH + y];
    const line = (y0 + y) * widthPx + x0;
    for (let x = 0; x < kCellW; ++x) pixels[line + x] = (bits & (0x80 >> x)) ? fgPx : bgPx;
  }
};

const paintBorder = () => {
  const px = rgba[screen.border & 0x0f];
  const top = kBorderCells * kCellH, bottom = heightPx - top;
  const left = kBorderCells * kCellW, right = widthPx - left;
  pixels.fill(px, 0, top * widthPx);
  pixels.fill(px, bottom * widthPx);
  for (let y = top; y < bottom; ++y) {
    pixels.fill(px, y * widthPx, y * widthPx + left);
    pixels.fill(px, y * widthPx + right, (y + 1) * widthPx);
  }
};

// The glyphs with no dot set (the space among them): such a cell shows its background alone.
const blankGlyph = Array.from({ length: 256 },
                              (_, code) => font.subarray(code * kCellH, (code + 1) * kCellH).every((bits) => !bits));

// The cursor is a bar over the canvas in the colour of its cell's text, so that its
// blinking changes no canvas pixel.
const cursorMark = element('cursor', HTMLElement);
export const placeCursor = () => {
  const { row, col, visible, block } = screen.cursor;
  // After the end the mark stays, steady, where the program left it.
  const shown = visible && screen.cursorOn;
  cursorMark.style.visibility = shown ? 'visible' : 'hidden';
  if (!visible) return;
  const box = canvas.getBoundingClientRect();
  const sx = box.width / widthPx, sy = box.height / heightPx;
  const from = block ? 8 : 14;
  const attr = screen.cells[2 * ((row - 1) * kCols + (col - 1)) + 1];
  cursorMark.style.left = `${(col - 1 + kBorderCells) * kCellW * sx}px`;
  cursorMark.style.top = `${((row - 1 + kBorderCells) * kCellH + from) * sy}px`;
  cursorMark.style.width = `${kCellW * sx}px`;
  cursorMark.style.height = `${(kCellH - from) * sy}px`;
  cursorMark.style.background = `#${kPalette[attr & 0x0f].toString(16).padStart(6, '0')}`;
};

// What each cell shows on the picture (glyph and the two colours it is drawn in), so that
// a frame draws only the cells whose look changed: a frame then costs no more than the
// text it changes.
const shownLook = new Int32Array(kRows * kCols).fill(-1);
let shownBorder = -1;
/**
 * The picture's changed rectangle, in picture pixels, onto the page's canvas.
 * @param {number} x
 * @param {number} y
 * @param {number} w
 * @param {number} h
 */
const copyToCanvas = (x, y, w, h) => {
  pictureCtx.putImageData(image, 0, 0, x, y, w, h);
  ctx.drawImage(picture, x, y, w, h, x * multiple, y * multiple, w * multiple, h * multiple);
};
const paintChanges = () => {
  let top = kRows, bottom = -1, left = kCols, right = -1;
  screen.blinking = false;
  // The first paint starts from a picture in the first cell's background, so that the
  // blank cells of that colour (most of a screen) need no painting of their own.
  let filledBg = -1;
  if (shownBorder === -1) {
    filledBg = (screen.cells[1] >> 4) & 0x07;
    pixels.fill(rgba[filledBg]);
  }
  for (let row = 0; row < kRows; ++row) {
    for (let col = 0; col < kCols; ++col) {
      const i = row * kCols + col;
      const code = screen.cells[2 * i], attr = screen.cells[2 * i + 1];
      const bg = (attr >> 4) & 0x07;
      let fg = attr & 0x0f;
      if (attr & 0x80) {
        screen.blinking = true;
        if (!screen.blinkOn) fg = bg;
      }
      const look = code | (fg << 8) | (bg << 12);
      if (shownLook[i] === look) continue;
      shownLook[i] = look;
      if (bg === filledBg && blankGlyph[code]) continue;
      paintCell(row, col, code, fg, bg);
      if (row < top) top = row;
      if (row > bottom) bottom = row;
      if (col < left) left = col;
      if (col > right) right = col;
    }
  }
  if (screen.border !== shownBorder) {
    shownBorder = screen.border;
    paintBorder();
    copyToCanvas(0, 0, widthPx, heightPx);
  } else if (bottom >= 0) {
    copyToCanvas((left + kBorderCells) * kCellW, (top + kBorderCells) * kCellH,
                 (right - left + 1) * kCellW, (bottom - top + 1) * kCellH);
  }
};

/**
 * Canvas pixels per picture pixel: the canvas is made anew at that size when it changes.
 * @param {number} wanted
 */
export const setMultiple = (wanted) => {
  if (wanted === multiple) return;
  multiple = wanted;
  canvas.width = widthPx * multiple;
  canvas.height = heightPx * multiple;
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
};

// At most one paint an animation frame, however often the program presents; a hidden tab
// gets no frames and is painted when it shows again.
let frameRequested = false;
/** @param {number} time */
const paintFrame = (time) => {
  frameRequested = false;
  screen.paintedAt = time;
  paintChanges();
  placeCursor();
  afterPaint.run();
  screen.painted = true;
  updateBlinkTimer();
  if (window.numinoFramePainted) window.numinoFramePainted(performance.now());
};
/** Whether a paint waits for the next animation frame. */
export const paintRequested = () => frameRequested;
export const requestPaint = () => {
  if (frameRequested) return;
  frameRequested = true;
  requestAnimationFrame(paintFrame);
};

// The cursor and blinking text change by a timer, and only while something blinks.
let blinkTimer = 0;
export const updateBlinkTimer = () => {
  const needed = !session.ended && (screen.blinking || screen.cursor.visible);
  if (needed && !blinkTimer) {
    blinkTimer = setInterval(() => {
      screen.cursorOn = !screen.cursorOn;
      if (screen.cursor.visible) {
        cursorMark.style.visibility = screen.cursorOn ? 'visible' : 'hidden';
      }
      if (screen.blinking) {
        screen.blinkOn = !screen.blinkOn;
        requestPaint();
      }
    }, kBlinkMs);
  } else if (!needed && blinkTimer) {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    screen.cursorOn = true;
    if (!screen.blinkOn) {
      screen.blinkOn = true;
      requestPaint();
    }
  }
};
