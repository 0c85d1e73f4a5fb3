// @ts-check
// The page around the program: the 80x25 screen on a canvas, the PC keyboard made of
// the browser's key events, the paper view of the printer, and the run controls.
// The program (WebAssembly) calls Module.numinoPage; the page calls numino_key and
// numino_run. Data blocks (font, glyph table, program) are embedded in the page.
import { element, programCompiled } from './embedded.js';
import { kCols, kRows } from './geometry.js';
import { releaseAll } from './keyboard.js';
import { newRun, paperNotDownloaded, printByte, printerOff, runs } from './paper.js';
import { afterPaint, canvas, requestPaint, screen, updateBlinkTimer } from './screen.js';
import { fit } from './screen_size.js';
import { updateLiveText } from './screen_text.js';
import { session } from './session.js';
import { updateStatus } from './status.js';
import './touch_keys.js';

afterPaint.run = updateLiveText;

const runAgain = element('run-again', HTMLButtonElement);
const start = () => {
  session.ended = false;
  runAgain.hidden = true;
  session.running = true;
  newRun();
  session.begun = false;
  session.paused = false;
  session.echo = false;
  updateStatus();
  if (window.Module._numino_run) window.Module._numino_run();
};
runAgain.addEventListener('click', () => { canvas.focus(); start(); });

/** @type {import('./contract.js').PageCalls} */
const pageCalls = {
  present(cells, row, col, visible, block, border) {
    screen.cells = cells;
    screen.cursor = { row, col, visible, block };
    screen.border = border;
    requestPaint();
  },
  state(waiting, paused, echo) {
    session.waiting = waiting;
    session.paused = paused;
    session.echo = echo;
    updateStatus();
  },
  bell() {
    try {
      const audio = new AudioContext();
      const tone = audio.createOscillator();
      tone.frequency.value = 800;
      tone.connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
      tone.onended = () => audio.close();
    } catch { /* no sound */ }
  },
  print: printByte,
  printerOff() { return printerOff.checked; },
  ended() {
    session.running = false;
    releaseAll();
    session.ended = true;
    updateBlinkTimer();
    requestPaint();
    runAgain.hidden = false;
    updateStatus();
  },
};

window.Module = {
  instantiateWasm(imports, receive) {
    programCompiled.then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receive(instance), (err) => console.warn(err));
    return {};
  },
  // No fetch at all: the program is embedded and asks for nothing.
  locateFile: () => '',
  print: () => {},
  printErr: (text) => console.warn(text),
  onRuntimeInitialized: () => start(),
  numinoPage: pageCalls,
};

// For tests and tools: the screen, the cursor, the paper and the end, as the PC had them.
window.numino = {
  cells() {
    /** @type {[number, number][][]} */
    const rows = [];
    for (let r = 0; r < kRows; ++r) {
      /** @type {[number, number][]} */
      const row = [];
      for (let c = 0; c < kCols; ++c) {
        const i = 2 * (r * kCols + c);
        row.push([screen.cells[i], screen.cells[i + 1]]);
      }
      rows.push(row);
    }
    return rows;
  },
  cursor() {
    return { row: screen.cursor.row, col: screen.cursor.col, visible: screen.cursor.visible };
  },
  // This run's printed bytes, or those of run `index` (0 the first).
  printed(index = runs.length - 1) {
    const bytes = runs[index] ? runs[index].bytes.bytes() : new Uint8Array(0);
    let text = '';
    for (let i = 0; i < bytes.length; i += 4096) {
      text += String.fromCharCode(...bytes.subarray(i, i + 4096));
    }
    return text;
  },
  paperNotDownloaded,
  ended() { return session.ended; },
  painted() { return screen.painted; },
};

fit();
requestPaint();
updateStatus();
