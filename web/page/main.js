// @ts-check
// The page around the program: the 80x25 screen on a canvas, the PC keyboard made of
// the browser's key events, the paper view of the printer, and the run controls.
// The program (WebAssembly) calls Module.numinoPage; the page calls numino_key and
// numino_run. Data blocks (font, glyph table, program) are embedded in the page.
import { compileProgram, element, firstFrame, runProgramScript } from './embedded.js';
import { kCols, kRows } from './geometry.js';
import { programRuns, releaseAll } from './keyboard.js';
import { newRun, paperNotDownloaded, printByte, printerOff, runs } from './paper.js';
import { afterPaint, canvas, requestPaint, screen, updateBlinkTimer } from './screen.js';
import { fitAtFirstLayout } from './screen_size.js';
import { updateLiveText } from './screen_text.js';
import { session } from './session.js';
import { updateStatus } from './status.js';
import './touch_keys.js';

afterPaint.run = updateLiveText;

const runAgain = element('run-again', HTMLButtonElement);
let presented = 0;  // the frames the program presented in this run
// A run is under way from the page's view (its keys taken) before the program takes them.
const beginRun = () => {
  session.ended = false;
  runAgain.hidden = true;
  session.running = true;
  newRun();
  session.begun = false;
  session.paused = false;
  session.echo = false;
  presented = 0;
  updateStatus();
};
/**
 * @param {Uint8Array} cells
 * @param {{row: number, col: number, visible: boolean, block: boolean}} cursor
 * @param {number} border
 */
const show = (cells, cursor, border) => {
  screen.cells = cells;
  screen.cursor = cursor;
  screen.border = border;
  requestPaint();
};
/** @param {boolean} waiting @param {boolean} paused @param {boolean} echo */
const showState = (waiting, paused, echo) => {
  session.waiting = waiting;
  session.paused = paused;
  session.echo = echo;
  updateStatus();
};
runAgain.addEventListener('click', () => {
  canvas.focus();
  beginRun();
  if (window.Module._numino_run) window.Module._numino_run();
});

/** @type {import('./contract.js').PageCalls} */
const pageCalls = {
  present(cells, row, col, visible, block, border) {
    ++presented;
    show(cells, { row, col, visible, block }, border);
  },
  state: showState,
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
    compileProgram().then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receive(instance), (err) => console.warn(err));
    return {};
  },
  // No fetch at all: the program is embedded and asks for nothing.
  locateFile: () => '',
  print: () => {},
  printErr: (text) => console.warn(text),
  // The first run's page side began at load: the program now runs to its first wait
  // and takes the keys pressed at the title meanwhile.
  onRuntimeInitialized: () => {
    if (window.Module._numino_run) window.Module._numino_run();
    programRuns();
  },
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
  presented() { return presented; },
};

// The program's first frame, carried by the page, until the program presents its own.
beginRun();
showState(firstFrame.waiting, firstFrame.paused, firstFrame.echo);
show(firstFrame.cells, { ...firstFrame.cursor }, firstFrame.border);
fitAtFirstLayout();
// The program starts after the first frame's own work (a hidden page gets no frames:
// soon in any case), once the rest of the page (the program's blocks) is read: the title
// is painted while the browser still reads them.
let programStarted = false;
const startProgram = () => {
  if (programStarted) return;
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', startProgram, { once: true });
    return;
  }
  programStarted = true;
  runProgramScript();
};
requestAnimationFrame(() => setTimeout(startProgram, 0));
setTimeout(startProgram, 100);
