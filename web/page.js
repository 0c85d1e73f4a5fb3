// The page around the program: the 80x25 screen on a canvas, the PC keyboard made of
// the browser's key events, the paper view of the printer, and the run controls.
// The program (WebAssembly) calls Module.numinoPage; the page calls numino_key and
// numino_run. Data blocks (font, glyph table, program) are embedded in the page.
'use strict';

(() => {
  const kRows = 25;
  const kCols = 80;
  const kCellW = 8;
  const kCellH = 16;
  const kBorderCells = 1;  // the border around the text, in cells
  // The PC's 16 text colours, exact.
  const kPalette = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];
  // Blinking text and the cursor change every 16 frames of the PC's 70 Hz display.
  const kBlinkMs = 229;
  // The PC's typematic rate: the first repeat after 500 ms, then 10.9 a second.
  const kRepeatDelayMs = 500;
  const kRepeatMs = 92;

  const decodeBase64 = (id) => {
    const text = document.getElementById(id).textContent.trim();
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  const font = decodeBase64('numino-font');  // 256 glyphs of 16 rows, bit 7 leftmost
  const glyphs = JSON.parse(document.getElementById('numino-glyphs').textContent);  // code -> Unicode
  const fromUnicode = new Map();
  glyphs.forEach((cp, code) => { if (code >= 32 && !fromUnicode.has(cp)) fromUnicode.set(cp, code); });

  // ------------------------------------------------------------------ the screen

  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const widthPx = (kCols + 2 * kBorderCells) * kCellW;
  const heightPx = (kRows + 2 * kBorderCells) * kCellH;
  canvas.width = widthPx;
  canvas.height = heightPx;
  const image = ctx.createImageData(widthPx, heightPx);
  const pixels = new Uint32Array(image.data.buffer);
  const rgba = kPalette.map((rgb) => {
    // ImageData is RGBA in memory; a little-endian Uint32 reads it as ABGR.
    const r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return ((0xff << 24) | (b << 16) | (g << 8) | r) >>> 0;
  });

  const state = {
    cells: new Uint8Array(2 * kRows * kCols).fill(0).map((v, i) => (i % 2 ? 0x07 : 0x20)),
    cursor: { row: 1, col: 1, visible: false, block: false },
    border: 0,
    blinkOn: true,       // blinking text shown in this phase
    cursorOn: true,      // the cursor mark shown in this phase
    painted: false,
    ended: false,
    printed: [],
  };

  const paintCell = (row, col, code, attr) => {
    let fg = attr & 0x0f;
    const bg = (attr >> 4) & 0x07;
    if (attr & 0x80 && !state.blinkOn) fg = bg;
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
    const px = rgba[state.border & 0x0f];
    const top = kBorderCells * kCellH, bottom = heightPx - top;
    const left = kBorderCells * kCellW, right = widthPx - left;
    for (let y = 0; y < heightPx; ++y) {
      const inside = y >= top && y < bottom;
      for (let x = 0; x < widthPx; ++x) {
        if (!inside || x < left || x >= right) pixels[y * widthPx + x] = px;
      }
    }
  };

  // The cursor is a bar over the canvas in the colour of its cell's text, so that its
  // blinking changes no canvas pixel.
  const cursorMark = document.getElementById('cursor');
  const placeCursor = () => {
    const { row, col, visible, block } = state.cursor;
    // After the end the mark stays, steady, where the program left it.
    const shown = visible && state.cursorOn;
    cursorMark.style.visibility = shown ? 'visible' : 'hidden';
    if (!visible) return;
    const scale = canvas.getBoundingClientRect().width / widthPx;
    const from = block ? 8 : 14;
    const attr = state.cells[2 * ((row - 1) * kCols + (col - 1)) + 1];
    cursorMark.style.left = `${(col - 1 + kBorderCells) * kCellW * scale}px`;
    cursorMark.style.top = `${((row - 1 + kBorderCells) * kCellH + from) * scale}px`;
    cursorMark.style.width = `${kCellW * scale}px`;
    cursorMark.style.height = `${(kCellH - from) * scale}px`;
    cursorMark.style.background = `#${kPalette[attr & 0x0f].toString(16).padStart(6, '0')}`;
  };

  let frameRequested = false;
  let blinkBox = null;  // [first row, last row] of the cells that blink
  const paintAll = () => {
    frameRequested = false;
    paintBorder();
    blinkBox = null;
    for (let row = 0; row < kRows; ++row) {
      for (let col = 0; col < kCols; ++col) {
        const i = 2 * (row * kCols + col);
        if (state.cells[i + 1] & 0x80) blinkBox = blinkBox ? [blinkBox[0], row] : [row, row];
        paintCell(row, col, state.cells[i], state.cells[i + 1]);
      }
    }
    ctx.putImageData(image, 0, 0);
    placeCursor();
    state.painted = true;
    updateBlinkTimer();
    if (window.numinoFramePainted) window.numinoFramePainted(performance.now());
  };
  // A blink phase repaints only the rows that hold blinking cells.
  const paintBlinking = () => {
    const [first, last] = blinkBox;
    for (let row = first; row <= last; ++row) {
      for (let col = 0; col < kCols; ++col) {
        const i = 2 * (row * kCols + col);
        if (state.cells[i + 1] & 0x80) paintCell(row, col, state.cells[i], state.cells[i + 1]);
      }
    }
    ctx.putImageData(image, 0, 0, 0, (first + kBorderCells) * kCellH, widthPx,
                     (last - first + 1) * kCellH);
  };
  const requestPaint = () => {
    if (frameRequested) return;
    frameRequested = true;
    if (document.hidden) paintAll(); else requestAnimationFrame(paintAll);
  };

  // The cursor and blinking text change by a timer, and only while something blinks.
  let blinkTimer = 0;
  let blinkTicks = 0;
  const updateBlinkTimer = () => {
    const needed = !state.ended && (blinkBox !== null || state.cursor.visible);
    if (needed && !blinkTimer) {
      blinkTimer = setInterval(() => {
        ++blinkTicks;
        state.cursorOn = !state.cursorOn;
        if (state.cursor.visible) {
          cursorMark.style.visibility = state.cursorOn ? 'visible' : 'hidden';
        }
        if (blinkBox) {
          state.blinkOn = !state.blinkOn;
          paintBlinking();
        }
      }, kBlinkMs);
    } else if (!needed && blinkTimer) {
      clearInterval(blinkTimer);
      blinkTimer = 0;
      state.cursorOn = true;
      state.blinkOn = true;
    }
  };

  // Whole device pixels per screen pixel where the window has room, centred.
  const fit = () => {
    const dpr = window.devicePixelRatio || 1;
    const box = document.getElementById('screen-box');
    const keys = document.getElementById('touch-keys');
    const used = document.getElementById('bar').offsetHeight + (keys.hidden ? 0 : keys.offsetHeight) +
        document.getElementById('status').offsetHeight;
    const availW = box.clientWidth * dpr;
    const availH = Math.max(window.innerHeight - used - 4, 1) * dpr;
    const room = Math.min(availW / widthPx, availH / heightPx);
    // Too small for whole pixels (a phone): as large as it fits.
    const scale = room >= 1 ? Math.floor(room) : room;
    canvas.style.width = `${(widthPx * scale) / dpr}px`;
    canvas.style.height = `${(heightPx * scale) / dpr}px`;
    placeCursor();
  };
  window.addEventListener('resize', fit);

  // The screen as text for assistive technology: a mirror of the rows to read at will,
  // and a live region that announces only the lines that are new (a result, a prompt, an
  // error report), not the rows a scroll moved. Block letters read as their word.
  const liveRows = [];
  const mirror = document.getElementById('screen-text');
  const news = document.getElementById('screen-news');
  const cursorText = document.getElementById('screen-cursor');
  const kNewsKept = 12;
  for (let r = 0; r < kRows; ++r) {
    const div = document.createElement('div');
    mirror.appendChild(div);
    liveRows.push(div);
  }
  const rowText = (r) => {
    let text = '';
    for (let c = 0; c < kCols; ++c) {
      const code = state.cells[2 * (r * kCols + c)];
      text += code === 0 || code === 255 ? ' ' : String.fromCodePoint(glyphs[code]);
    }
    return text.replace(/ +$/, '');
  };
  // A row of block letters: only capital letters, each word one letter repeated.
  const isBlockLetterRow = (text) => {
    const words = text.trim().split(/ +/);
    return words.length >= 2 && words.every((w) => /^([A-Z])\1*$/.test(w));
  };
  // Three or more such rows in a row spell a word: a letter is a run of columns with ink,
  // letters are apart by four blank columns or more.
  const blockWord = (texts) => {
    const width = Math.max(...texts.map((t) => t.length));
    const letters = [];
    let current = null, blanks = 4;
    for (let c = 0; c < width; ++c) {
      const inked = texts.map((t) => t[c] || ' ').filter((ch) => ch !== ' ');
      if (!inked.length) { ++blanks; continue; }
      if (blanks >= 4 || !current) { current = new Map(); letters.push(current); }
      blanks = 0;
      for (const ch of inked) current.set(ch, (current.get(ch) || 0) + 1);
    }
    return letters.map((m) => [...m.entries()].sort((a, b) => b[1] - a[1])[0][0]).join('');
  };
  const readableRows = () => {
    const texts = [];
    for (let r = 0; r < kRows; ++r) texts.push(rowText(r));
    const readable = texts.slice();
    for (let r = 0; r < kRows;) {
      let end = r;
      while (end < kRows && isBlockLetterRow(texts[end])) ++end;
      if (end - r >= 3) {
        readable[r] = `${blockWord(texts.slice(r, end))} (in block letters)`;
        for (let k = r + 1; k < end; ++k) readable[k] = '';
        r = end;
      } else {
        r = end + 1;
      }
    }
    return readable;
  };
  let shownLines = new Map();  // line text -> how often the last screen held it
  let shownRows = [];
  const announce = (lines) => {
    for (const line of lines) {
      const div = document.createElement('div');
      div.textContent = line;
      news.appendChild(div);
    }
    while (news.childElementCount > kNewsKept) news.firstElementChild.remove();
  };
  const updateLiveText = () => {
    const rows = readableRows();
    const counts = new Map();
    const fresh = [];
    rows.forEach((text, r) => {
      if (liveRows[r].textContent !== text) liveRows[r].textContent = text;
      if (!text.trim()) return;
      const seen = (counts.get(text) || 0) + 1;
      counts.set(text, seen);
      // New where this screen holds the line more often than the last one did.
      // The answer being typed on the cursor's row is no news (the keys were).
      const before = shownRows[r] || '';
      const typed = r === state.cursor.row - 1 && before.trim() &&
          (text.startsWith(before) || before.startsWith(text));
      if (seen > (shownLines.get(text) || 0) && !typed) fresh.push(text.trim());
    });
    shownLines = counts;
    shownRows = rows;
    if (fresh.length) announce(fresh);
    const { row, col, visible } = state.cursor;
    const where = visible
      ? `Cursor at row ${row}, column ${col}: ${rows[row - 1].slice(0, col - 1).trim() || 'an empty line'}`
      : '';
    if (cursorText.textContent !== where) cursorText.textContent = where;
  };

  // ------------------------------------------------------------------ the paper

  const paper = document.getElementById('paper');
  const paperPages = document.getElementById('paper-pages');
  let paperDirty = false;
  // CR goes back to the line's start (the next text overwrites), LF to the next line,
  // FF to a new page; the bytes are shown by their PC glyphs.
  const renderPaper = () => {
    paperDirty = false;
    const pages = [[]];
    let line = [];
    let col = 0;
    const endLine = () => { pages[pages.length - 1].push(line.join('')); line = []; col = 0; };
    for (const byte of state.printed) {
      if (byte === 10) { const keep = col; endLine(); col = keep; line = Array(keep).fill(' '); }
      else if (byte === 13) col = 0;
      else if (byte === 12) { if (line.length) endLine(); pages.push([]); }
      else if (byte === 8) col = Math.max(0, col - 1);
      else {
        const ch = byte < 32 ? ' ' : String.fromCodePoint(glyphs[byte]);
        while (line.length < col) line.push(' ');
        line[col++] = ch;
      }
    }
    if (line.length) endLine();
    // The line end after the last form feed starts no page of its own.
    if (pages.length > 1 && pages[pages.length - 1].every((text) => text.trim() === '')) pages.pop();
    paperPages.replaceChildren(...pages.map((lines) => {
      const pre = document.createElement('pre');
      pre.className = 'page';
      pre.textContent = lines.join('\n');
      return pre;
    }));
    paper.hidden = state.printed.length === 0;
  };

  document.getElementById('paper-print').addEventListener('click', () => { paperKept(); window.print(); });
  document.getElementById('paper-download').addEventListener('click', () => {
    const blob = new Blob([new Uint8Array(state.printed)], { type: 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'numino-printer.txt';
    a.click();
    paperKept();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });
  const printerOff = document.getElementById('printer-off');

  // ------------------------------------------------------------------ the keyboard

  // KeyboardEvent.code -> [make code, separate key (E0 prefix)].
  const kKeys = {
    Escape: [0x01], Digit1: [0x02], Digit2: [0x03], Digit3: [0x04], Digit4: [0x05],
    Digit5: [0x06], Digit6: [0x07], Digit7: [0x08], Digit8: [0x09], Digit9: [0x0a],
    Digit0: [0x0b], Minus: [0x0c], Equal: [0x0d], Backspace: [0x0e], Tab: [0x0f],
    KeyQ: [0x10], KeyW: [0x11], KeyE: [0x12], KeyR: [0x13], KeyT: [0x14], KeyY: [0x15],
    KeyU: [0x16], KeyI: [0x17], KeyO: [0x18], KeyP: [0x19], BracketLeft: [0x1a],
    BracketRight: [0x1b], Enter: [0x1c], ControlLeft: [0x1d], KeyA: [0x1e], KeyS: [0x1f],
    KeyD: [0x20], KeyF: [0x21], KeyG: [0x22], KeyH: [0x23], KeyJ: [0x24], KeyK: [0x25],
    KeyL: [0x26], Semicolon: [0x27], Quote: [0x28], Backquote: [0x29], ShiftLeft: [0x2a],
    Backslash: [0x2b], KeyZ: [0x2c], KeyX: [0x2d], KeyC: [0x2e], KeyV: [0x2f], KeyB: [0x30],
    KeyN: [0x31], KeyM: [0x32], Comma: [0x33], Period: [0x34], Slash: [0x35],
    ShiftRight: [0x36], NumpadMultiply: [0x37], AltLeft: [0x38], Space: [0x39],
    CapsLock: [0x3a], F1: [0x3b], F2: [0x3c], F3: [0x3d], F4: [0x3e], F5: [0x3f], F6: [0x40],
    F7: [0x41], F8: [0x42], F9: [0x43], F10: [0x44], NumLock: [0x45], ScrollLock: [0x46],
    Numpad7: [0x47], Numpad8: [0x48], Numpad9: [0x49], NumpadSubtract: [0x4a],
    Numpad4: [0x4b], Numpad5: [0x4c], Numpad6: [0x4d], NumpadAdd: [0x4e], Numpad1: [0x4f],
    Numpad2: [0x50], Numpad3: [0x51], Numpad0: [0x52], NumpadDecimal: [0x53],
    IntlBackslash: [0x56], F11: [0x57], F12: [0x58],
    NumpadEnter: [0x1c, 1], ControlRight: [0x1d, 1], NumpadDivide: [0x35, 1],
    PrintScreen: [0x37, 1], AltRight: [0x38, 1], Home: [0x47, 1], ArrowUp: [0x48, 1],
    PageUp: [0x49, 1], ArrowLeft: [0x4b, 1], ArrowRight: [0x4d, 1], End: [0x4f, 1],
    ArrowDown: [0x50, 1], PageDown: [0x51, 1], Insert: [0x52, 1], Delete: [0x53, 1],
    Pause: [0xc5],
  };
  const kPause = 0xc5, kNumLock = 0x45, kPrtSc = 0x37;
  const kShift = 1, kCtrl = 2, kAlt = 4;
  const kPress = 0, kRepeat = 1, kRelease = 2;
  const kModifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
    'AltLeft', 'AltRight', 'CapsLock', 'NumLock', 'ScrollLock']);
  // Ctrl with these types a control character, as on the PC.
  const kCtrlCharacters = { BracketLeft: 27, Backslash: 28, BracketRight: 29, Digit6: 30,
    Minus: 31, Backspace: 127, Enter: 10, NumpadEnter: 10, Escape: 27, Space: 32 };
  const kNamedCharacters = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };

  // Events that name no physical key (on-screen and phone keyboards, some drivers send an
  // empty or "Unidentified" code): the key their `key` stands for, on the PC's US layout,
  // the keypad and the left or right modifier told by `location`.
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
  const kCodeOfKeypadKey = {
    Enter: 'NumpadEnter', Home: 'Numpad7', ArrowUp: 'Numpad8', PageUp: 'Numpad9',
    ArrowLeft: 'Numpad4', Clear: 'Numpad5', ArrowRight: 'Numpad6', End: 'Numpad1',
    ArrowDown: 'Numpad2', PageDown: 'Numpad3', Insert: 'Numpad0', Delete: 'NumpadDecimal',
    '*': 'NumpadMultiply', '-': 'NumpadSubtract', '+': 'NumpadAdd', '/': 'NumpadDivide',
    '.': 'NumpadDecimal', ',': 'NumpadDecimal',
  };
  for (let n = 0; n <= 9; ++n) kCodeOfKeypadKey[`${n}`] = `Numpad${n}`;
  const kCodeOfModifier = { Shift: ['ShiftLeft', 'ShiftRight'], Control: ['ControlLeft', 'ControlRight'],
    Alt: ['AltLeft', 'AltRight'] };
  const kUsKeys = [
    ['`1234567890-=', '~!@#$%^&*()_+', ['Backquote', ...[1, 2, 3, 4, 5, 6, 7, 8, 9, 0].map((n) => `Digit${n}`), 'Minus', 'Equal']],
    ['qwertyuiop[]\\', 'QWERTYUIOP{}|', [...'QWERTYUIOP'].map((c) => `Key${c}`).concat(['BracketLeft', 'BracketRight', 'Backslash'])],
    ["asdfghjkl;'", 'ASDFGHJKL:"', [...'ASDFGHJKL'].map((c) => `Key${c}`).concat(['Semicolon', 'Quote'])],
    ['zxcvbnm,./', 'ZXCVBNM<>?', [...'ZXCVBNM'].map((c) => `Key${c}`).concat(['Comma', 'Period', 'Slash'])],
  ];
  const kCodeOfCharacter = {};
  for (const [plain, shifted, codes] of kUsKeys) {
    codes.forEach((code, i) => { kCodeOfCharacter[plain[i]] = code; kCodeOfCharacter[shifted[i]] = code; });
  }
  const kKeypad = 3;
  const codeOf = (e) => {
    if (e.code && e.code !== 'Unidentified') return e.code;
    if (e.location === kKeypad && e.key in kCodeOfKeypadKey) return kCodeOfKeypadKey[e.key];
    if (e.key in kCodeOfModifier) return kCodeOfModifier[e.key][e.location === 2 ? 1 : 0];
    return kCodeOfKey[e.key] || kCodeOfCharacter[e.key] || '';
  };

  const modifiersOf = (e, altGraph) => {
    let mods = 0;
    if (e.shiftKey) mods |= kShift;
    // AltGr types a character of the layout: it is neither Ctrl nor Alt then.
    if (e.ctrlKey && !altGraph) mods |= kCtrl;
    if (e.altKey && !altGraph) mods |= kAlt;
    return mods;
  };

  // The code page 437 character a key types: what the layout shows on it, with Ctrl the
  // PC's control characters, with Alt none.
  const characterOf = (e, code, mods) => {
    if (mods & kAlt) return 0;
    if (mods & kCtrl) {
      if (code.startsWith('Key')) return code.charCodeAt(3) & 0x1f;
      return kCtrlCharacters[code] || 0;
    }
    if (e.key in kNamedCharacters) return kNamedCharacters[e.key];
    const chars = [...e.key];
    if (chars.length !== 1) return 0;
    const cp = chars[0].codePointAt(0);
    if (cp < 32) return 0;
    if (cp < 127) return cp;
    return fromUnicode.get(cp) || 0;
  };

  // Ctrl+P and Ctrl+S stand for Ctrl+PrtSc and Ctrl+NumLock, as on every terminal, so
  // the hot keys are the same keys on every keyboard, the on-screen one included; with
  // Alt held too they are Ctrl+Alt+PrtSc and Ctrl+Alt+NumLock, as there.
  const standIn = (code, mods) => {
    if (!(mods & kCtrl)) return null;
    if (code === 'KeyP') return [kPrtSc, 1];
    if (code === 'KeyS') return [kNumLock, 0];
    return null;
  };

  let running = false;
  let begun = false;  // a key has reached the program in this run
  const sendKey = (make, extended, ch, mods, action) => {
    if (!running) return;
    Module._numino_key(make, extended ? 1 : 0, ch, mods, action);
  };

  // A key held: what its press sent, so its release and repeats send the same key.
  const held = new Map();  // code -> {make, extended, ch, mods, timer}
  const stopRepeat = (key) => { if (key.timer) clearTimeout(key.timer); key.timer = 0; };
  const startRepeat = (key) => {
    const repeat = () => {
      sendKey(key.make, key.extended, key.ch, key.mods, kRepeat);
      key.timer = setTimeout(repeat, kRepeatMs);
    };
    key.timer = setTimeout(repeat, kRepeatDelayMs);
  };
  const release = (code) => {
    const key = held.get(code);
    if (!key) return;
    held.delete(code);
    stopRepeat(key);
    // The PC's Pause key sends no release.
    if (key.make !== kPause) sendKey(key.make, key.extended, key.ch, key.mods, kRelease);
  };
  const releaseAll = () => { for (const code of [...held.keys()]) release(code); };

  const press = (code, mods, ch) => {
    const entry = kKeys[code];
    if (!entry) return false;
    if (held.has(code)) release(code);
    const [make, extended] = standIn(code, mods) || entry;
    const key = { make, extended: !!extended, ch: standIn(code, mods) ? 0 : ch, mods, timer: 0 };
    held.set(code, key);
    if (!kModifierCodes.has(code)) begun = true;
    sendKey(key.make, key.extended, key.ch, key.mods, kPress);
    // Modifiers and locks do not repeat on their own; nor does Pause.
    if (!kModifierCodes.has(code) && make !== kPause) startRepeat(key);
    return true;
  };

  // One character typed by no key of the PC's (the make code 0, as Alt+digits typed it).
  const typeCode = (code) => {
    begun = true;
    sendKey(0, false, code, 0, kPress);
    sendKey(0, false, code, 0, kRelease);
  };

  // A character from a key the PC had not (a layout's extra key, an input method, an
  // on-screen keyboard): typed as the character alone, as the PC's Alt+digits typed one.
  const typeCharacter = (e) => {
    const chars = [...e.key];
    if (chars.length !== 1 || e.ctrlKey || e.metaKey) return false;
    const cp = chars[0].codePointAt(0);
    const code = cp < 127 ? cp : fromUnicode.get(cp);
    if (!code || code < 32) return false;
    e.preventDefault();
    typeCode(code);
    return true;
  };

  // Ctrl+V and Shift+Ins paste, as everywhere else in the browser: the page's paste handler
  // types what comes (the PC's Ctrl+V, a control character, is given up for it).
  const isPaste = (e, code) => (code === 'KeyV' && e.ctrlKey && !e.altKey) ||
      (code === 'Insert' && e.shiftKey && !e.ctrlKey && !e.altKey);

  // The keys go to the program while the screen has the focus (the canvas, the page
  // itself, or the field the system keyboard types into); a control keeps its own keys.
  const typing = document.getElementById('typing');
  const screenHasFocus = () => {
    const focused = document.activeElement;
    return !focused || focused === document.body || focused === canvas || focused === typing;
  };
  // F12 leaves the screen as Tab would elsewhere: to the next control after it (the first
  // one where none follows), Shift+F12 to the one before it. The PC keyboard had no F12,
  // so the program never used it. Before the run's first key Tab moves on as well.
  const kLeaveKey = 'F12';
  const leaveScreen = (backwards) => {
    releaseAll();
    const controls = [...document.querySelectorAll('button, input, select, [tabindex="0"]')]
      .filter((c) => c === canvas || (c.offsetParent !== null && !c.disabled && c.tabIndex >= 0));
    const at = controls.indexOf(canvas);
    const before = controls.slice(0, at), after = controls.slice(at + 1);
    const next = backwards ? before.pop() || after.pop() : after[0] || before[0];
    if (next) next.focus();
  };

  const onKeyDown = (e) => {
    if (e.isComposing || !screenHasFocus()) return;
    const code = codeOf(e);
    if (code === kLeaveKey) { e.preventDefault(); leaveScreen(e.shiftKey); return; }
    // The browser's own menu key: no context menu over the screen.
    if (code === 'ContextMenu') { e.preventDefault(); return; }
    if (!running) {
      // After the end the program's keys mean nothing to the browser either (no reload,
      // no help tab) until the focus leaves the screen or a new run starts.
      if (state.ended && code in kKeys && code !== 'Tab') e.preventDefault();
      return;
    }
    if (code === 'Tab' && !begun) return;
    if (isPaste(e, code)) return;
    if (!(code in kKeys)) {
      typeCharacter(e);  // otherwise a key the PC had not: the browser keeps it
      return;
    }
    e.preventDefault();
    if (e.repeat) return;  // the page repeats at the PC's own rate
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const mods = modifiersOf(e, altGraph);
    press(code, mods, characterOf(e, code, mods));
  };
  const onKeyUp = (e) => {
    const code = codeOf(e);
    if (code === 'ContextMenu' && screenHasFocus()) { e.preventDefault(); return; }
    if (!(code in kKeys) || !held.has(code)) return;
    e.preventDefault();
    release(code);
  };
  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
  // Shift+F10 is the program's; neither it nor the menu key opens a menu over the screen.
  document.getElementById('screen-box').addEventListener('contextmenu', (e) => {
    if (running || state.ended) e.preventDefault();
  });

  // A paste at the question types its characters as keys (control characters dropped).
  document.addEventListener('paste', (e) => {
    if (!running || !screenHasFocus()) return;
    e.preventDefault();
    const text = (e.clipboardData && e.clipboardData.getData('text')) || '';
    for (const chr of text) {
      const cp = chr.codePointAt(0);
      const code = cp < 127 ? cp : fromUnicode.get(cp);
      if (!code || code < 32 || code === 127) continue;
      typeCode(code);
    }
  });

  // The on-screen keys, for phones and tablets.
  const kTouchKeys = {
    F1: ['F1', 0, 0], F2: ['F2', 0, 0], F3: ['F3', 0, 0], F4: ['F4', 0, 0], F5: ['F5', 0, 0],
    F6: ['F6', 0, 0], Enter: ['Enter', 0, 13], Esc: ['Escape', 0, 27], Y: ['KeyY', kShift, 89],
    N: ['KeyN', kShift, 78], Backspace: ['Backspace', 0, 8], 'Ctrl+P': ['KeyP', kCtrl, 0],
    'Ctrl+S': ['KeyS', kCtrl, 0], 'Ctrl+Break': ['Pause', kCtrl, 0],
  };
  const touchRow = document.getElementById('touch-keys');
  for (const [label, [code, mods, ch]] of Object.entries(kTouchKeys)) {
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
    for (const chr of typing.value) {
      const cp = chr.codePointAt(0);
      const code = cp < 127 ? cp : fromUnicode.get(cp);
      if (code && code >= 32) typeCode(code);
    }
    typing.value = '';
  });
  const showKeys = document.getElementById('show-keys');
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
  // anywhere else it is a key (the space bar), so it goes on where any key does.
  canvas.addEventListener('click', (e) => {
    if (!(e.pointerType === 'touch' || e.pointerType === 'pen' || coarse) || !running) return;
    if (state.cursor.visible) { typing.focus(); return; }
    press('Space', 0, 32);
    release('Space');
  });

  // ------------------------------------------------------------------ status and help

  // Which keys the browser keeps for itself, and what stands in for them.
  const keyboardLock = !!(navigator.keyboard && navigator.keyboard.lock);
  const kBrowserKeys = keyboardLock
    ? 'This browser keeps Ctrl+W, Ctrl+Q, Ctrl+T and Ctrl+N outside full screen, and the page asks '
      + 'before a run is lost. In full screen every key goes to the program; hold Esc to leave it.'
    : 'This browser keeps Ctrl+W, Ctrl+Q, Ctrl+T and Ctrl+N, also in full screen, and the page asks '
      + 'before a run is lost; in full screen Esc leaves full screen, so Ctrl+[ stands in for Esc.';
  document.getElementById('help-browser').textContent = kBrowserKeys;
  document.getElementById('full-screen').title = keyboardLock
    ? 'Full screen: every key goes to the program (hold Esc to leave)'
    : 'Full screen: the keys go to the program but Ctrl+W, Ctrl+Q, Ctrl+T, Ctrl+N and Esc, '
      + 'which this browser keeps (Esc leaves full screen; Ctrl+[ stands in for it)';
  const help = document.getElementById('help');
  const showHelp = document.getElementById('show-help');
  showHelp.addEventListener('click', () => {
    help.hidden = !help.hidden;
    showHelp.setAttribute('aria-expanded', String(!help.hidden));
  });

  // The line under the screen: what the PC showed no sign of (a pause, the echo) and what
  // the page's own switch does.
  const statusLine = document.getElementById('status');
  const status = { paused: false, echo: false };
  const kIdleStatus = 'F12 leaves the screen \u00b7 ? lists the keys';
  const updateStatus = () => {
    const parts = [];
    if (state.ended) parts.push('Ended: Run again starts a new run');
    else if (status.paused) parts.push('Paused: any key goes on');
    if (status.echo && !state.ended) parts.push('Printer echo on');
    if (printerOff.checked) parts.push('Printer off');
    const text = parts.join(' \u00b7 ') || kIdleStatus;
    if (statusLine.textContent !== text) statusLine.textContent = text;
  };
  printerOff.addEventListener('change', updateStatus);

  // Leaving the page asks first while a run is under way or its paper is not yet kept.
  let keptBytes = 0;
  const paperKept = () => { keptBytes = state.printed.length; };
  window.addEventListener('beforeunload', (e) => {
    const underWay = running && begun;
    if (!underWay && state.printed.length <= keptBytes) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // ------------------------------------------------------------------ full screen

  const fullButton = document.getElementById('full-screen');
  fullButton.addEventListener('click', async () => {
    if (document.fullscreenElement) { await document.exitFullscreen(); return; }
    await document.documentElement.requestFullscreen();
    canvas.focus();  // full screen is for the program: its keys go to the screen
    // Where the browser has it, every key reaches the page, Esc and the F keys included.
    if (navigator.keyboard && navigator.keyboard.lock) {
      try { await navigator.keyboard.lock(); } catch (err) { /* not granted: keys as before */ }
    }
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
    fit();
  });

  // ------------------------------------------------------------------ runs

  const runAgain = document.getElementById('run-again');
  const start = () => {
    state.ended = false;
    runAgain.hidden = true;
    running = true;
    begun = false;
    status.paused = false;
    status.echo = false;
    updateStatus();
    Module._numino_run();
  };
  runAgain.addEventListener('click', () => { canvas.focus(); start(); });

  window.Module = {
    wasmBinary: decodeBase64('numino-wasm').buffer,
    // No fetch at all: the program is embedded and asks for nothing.
    locateFile: () => '',
    print: () => {},
    printErr: (text) => console.warn(text),
    onRuntimeInitialized: () => start(),
    numinoPage: {
      present(cells, row, col, visible, block, border) {
        state.cells = cells;
        state.cursor = { row, col, visible, block };
        state.border = border;
        updateLiveText();
        // At once: the browser shows the canvas at its next frame, and a hidden tab,
        // which gets no animation frames, stays current too.
        paintAll();
      },
      state(paused, echo) {
        status.paused = paused;
        status.echo = echo;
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
        } catch (err) { /* no sound */ }
      },
      print(byte) {
        state.printed.push(byte);
        if (!paperDirty) { paperDirty = true; setTimeout(renderPaper, 0); }
      },
      printerOff() { return printerOff.checked; },
      ended(status) {
        running = false;
        releaseAll();
        state.ended = true;
        state.endStatus = status;
        updateBlinkTimer();
        requestPaint();
        runAgain.hidden = false;
        updateStatus();
      },
    },
  };

  // For tests and tools: the screen, the cursor, the paper and the end, as the PC had them.
  window.numino = {
    cells() {
      const rows = [];
      for (let r = 0; r < kRows; ++r) {
        const row = [];
        for (let c = 0; c < kCols; ++c) {
          const i = 2 * (r * kCols + c);
          row.push([state.cells[i], state.cells[i + 1]]);
        }
        rows.push(row);
      }
      return rows;
    },
    cursor() {
      return { row: state.cursor.row, col: state.cursor.col, visible: state.cursor.visible };
    },
    printed() {
      let text = '';
      for (let i = 0; i < state.printed.length; i += 4096) {
        text += String.fromCharCode(...state.printed.slice(i, i + 4096));
      }
      return text;
    },
    ended() { return state.ended; },
    painted() { return state.painted; },
  };

  fit();
  requestPaint();
  updateStatus();
})();
