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
  // The PC facts, written at build time from the program's own definitions
  // (web/make_facts.cpp): the palette, the keys, the characters they type, the calls.
  const facts = JSON.parse(document.getElementById('numino-facts').textContent);
  // The PC's 16 text colours, exact.
  const kPalette = facts.palette;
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
  // The program compiles on the browser's own threads while the rest of this script sets
  // up the page and the browser reads the program's script.
  const programCompiled = WebAssembly.compile(decodeBase64('numino-wasm'));
  const font = decodeBase64('numino-font');  // 256 glyphs of 16 rows, bit 7 leftmost
  const glyphs = JSON.parse(document.getElementById('numino-glyphs').textContent);  // code -> Unicode
  const fromUnicode = new Map();
  glyphs.forEach((cp, code) => { if (code >= 32 && !fromUnicode.has(cp)) fromUnicode.set(cp, code); });

  // ------------------------------------------------------------------ the screen

  // The picture at the PC's own size, one canvas pixel a dot; the canvas on the page shows it
  // at a whole multiple of that, which the browser scales the rest of the way to the space.
  const widthPx = (kCols + 2 * kBorderCells) * kCellW;
  const heightPx = (kRows + 2 * kBorderCells) * kCellH;
  const picture = document.createElement('canvas');
  picture.width = widthPx;
  picture.height = heightPx;
  const pictureCtx = picture.getContext('2d', { alpha: false });
  const image = pictureCtx.createImageData(widthPx, heightPx);
  const pixels = new Uint32Array(image.data.buffer);
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  let multiple = 0;  // canvas pixels per picture pixel; 0 until the first fit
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
    blinking: false,     // some cell blinks
    painted: false,
    ended: false,
  };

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
    const box = canvas.getBoundingClientRect();
    const sx = box.width / widthPx, sy = box.height / heightPx;
    const from = block ? 8 : 14;
    const attr = state.cells[2 * ((row - 1) * kCols + (col - 1)) + 1];
    cursorMark.style.left = `${(col - 1 + kBorderCells) * kCellW * sx}px`;
    cursorMark.style.top = `${((row - 1 + kBorderCells) * kCellH + from) * sy}px`;
    cursorMark.style.width = `${kCellW * sx}px`;
    cursorMark.style.height = `${(kCellH - from) * sy}px`;
    cursorMark.style.background = `#${kPalette[attr & 0x0f].toString(16).padStart(6, '0')}`;
  };

  // What each cell shows on the picture (glyph and the two colours it is drawn in), so that
  // a frame draws only the cells whose look changed: printing, which presents the screen
  // byte by byte, then costs no more than the text it changes.
  const shownLook = new Int32Array(kRows * kCols).fill(-1);
  let shownBorder = -1;
  // The picture's changed rectangle, in picture pixels, onto the page's canvas.
  const copyToCanvas = (x, y, w, h) => {
    pictureCtx.putImageData(image, 0, 0, x, y, w, h);
    ctx.drawImage(picture, x, y, w, h, x * multiple, y * multiple, w * multiple, h * multiple);
  };
  const paintChanges = () => {
    let top = kRows, bottom = -1, left = kCols, right = -1;
    state.blinking = false;
    for (let row = 0; row < kRows; ++row) {
      for (let col = 0; col < kCols; ++col) {
        const i = row * kCols + col;
        const code = state.cells[2 * i], attr = state.cells[2 * i + 1];
        const bg = (attr >> 4) & 0x07;
        let fg = attr & 0x0f;
        if (attr & 0x80) {
          state.blinking = true;
          if (!state.blinkOn) fg = bg;
        }
        const look = code | (fg << 8) | (bg << 12);
        if (shownLook[i] === look) continue;
        shownLook[i] = look;
        paintCell(row, col, code, fg, bg);
        if (row < top) top = row;
        if (row > bottom) bottom = row;
        if (col < left) left = col;
        if (col > right) right = col;
      }
    }
    if (state.border !== shownBorder) {
      shownBorder = state.border;
      paintBorder();
      copyToCanvas(0, 0, widthPx, heightPx);
    } else if (bottom >= 0) {
      copyToCanvas((left + kBorderCells) * kCellW, (top + kBorderCells) * kCellH,
                   (right - left + 1) * kCellW, (bottom - top + 1) * kCellH);
    }
  };

  // At most one paint an animation frame, however often the program presents; a hidden tab
  // gets no frames and is painted when it shows again.
  let frameRequested = false;
  const paintFrame = () => {
    frameRequested = false;
    paintChanges();
    placeCursor();
    updateLiveText();
    state.painted = true;
    updateBlinkTimer();
    if (window.numinoFramePainted) window.numinoFramePainted(performance.now());
  };
  const requestPaint = () => {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(paintFrame);
  };

  // The cursor and blinking text change by a timer, and only while something blinks.
  let blinkTimer = 0;
  let blinkTicks = 0;
  const updateBlinkTimer = () => {
    const needed = !state.ended && (state.blinking || state.cursor.visible);
    if (needed && !blinkTimer) {
      blinkTimer = setInterval(() => {
        ++blinkTicks;
        state.cursorOn = !state.cursorOn;
        if (state.cursor.visible) {
          cursorMark.style.visibility = state.cursorOn ? 'visible' : 'hidden';
        }
        if (state.blinking) {
          state.blinkOn = !state.blinkOn;
          requestPaint();
        }
      }, kBlinkMs);
    } else if (!needed && blinkTimer) {
      clearInterval(blinkTimer);
      blinkTimer = 0;
      state.cursorOn = true;
      if (!state.blinkOn) {
        state.blinkOn = true;
        requestPaint();
      }
    }
  };

  // ------------------------------------------------------------------ the screen's size

  // "sharp": whole device pixels a dot where that fills about 85% of the space, else as
  // large as it fits; "fit": as large as it fits; "4:3": as large as it fits in the PC
  // monitor's shape.
  const kSizes = ['sharp', 'fit', '4:3'];
  const kSizeKey = 'numino.size';
  const kWholeFill = 0.85;
  const sizeChoice = document.getElementById('screen-size');
  const storedSize = () => {
    try { return localStorage.getItem(kSizeKey); } catch (err) { return null; }  // storage refused
  };
  let sizeMode = kSizes.includes(storedSize()) ? storedSize() : 'sharp';
  sizeChoice.value = sizeMode;

  // Picture pixels to device pixels across and down, for a space of w x h device pixels.
  const scalesFor = (mode, w, h) => {
    if (mode === '4:3') {
      const width = Math.min(w, (h * 4) / 3);
      return [width / widthPx, (width * 3) / 4 / heightPx];
    }
    const room = Math.min(w / widthPx, h / heightPx);
    const whole = Math.floor(room);
    const scale = mode === 'sharp' && whole >= 1 && whole >= kWholeFill * room ? whole : room;
    return [scale, scale];
  };

  // As in the style sheet: where the on-screen keys go beside the screen.
  const kKeysBeside = '(orientation: landscape) and (max-height: 500px)';
  const outerHeight = (element) => {
    const style = getComputedStyle(element);
    return element.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
  };
  const paper = document.getElementById('paper');
  const paperPages = document.getElementById('paper-pages');
  const fit = () => {
    const dpr = window.devicePixelRatio || 1;
    const box = document.getElementById('screen-box');
    // The space the screen may take: its box, less what is under it (the on-screen keys, the
    // status line and size choice) or, on a phone held sideways, beside it.
    const keys = document.getElementById('touch-keys');
    const foot = document.getElementById('screen-foot');
    const beside = window.matchMedia && window.matchMedia(kKeysBeside).matches;
    const keysSpace = keys.hidden ? 0 : (beside ? keys.offsetWidth : keys.offsetHeight);
    const availW = Math.max(box.clientWidth - (beside ? Math.max(keysSpace, foot.offsetWidth) : 0), 1) * dpr;
    const availH = Math.max(window.innerHeight - (box.getBoundingClientRect().top + window.scrollY) -
                            (beside ? 0 : keysSpace + outerHeight(foot)) - 4, 1) * dpr;
    const [sx, sy] = scalesFor(sizeMode, availW, availH);
    canvas.style.width = `${(widthPx * sx) / dpr}px`;
    canvas.style.height = `${(heightPx * sy) / dpr}px`;
    const whole = sx === sy && Number.isInteger(sx);
    canvas.classList.toggle('smooth', !whole);
    const wanted = Math.max(1, Math.ceil(Math.max(sx, sy)));
    if (wanted !== multiple) {
      multiple = wanted;
      canvas.width = widthPx * multiple;
      canvas.height = heightPx * multiple;
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
    }
    placeCursor();
    fitPaper();
  };
  sizeChoice.addEventListener('change', () => {
    sizeMode = sizeChoice.value;
    try { localStorage.setItem(kSizeKey, sizeMode); } catch (err) { /* kept for this visit only */ }
    fit();
  });
  window.addEventListener('resize', fit);
  if (window.matchMedia) {
    // A page zoom or a move to another monitor changes the device pixels, not the window.
    const watchPixels = () => {
      window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
        .addEventListener('change', () => { fit(); watchPixels(); }, { once: true });
    };
    watchPixels();
  }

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
      // The answer being typed at the cursor is no news (the keys were); a line the
      // program is still printing is news as a whole.
      const before = shownRows[r] || '';
      const typed = status.waiting && state.cursor.visible && r === state.cursor.row - 1 &&
          before.trim() && (text.startsWith(before) || before.startsWith(text));
      if (seen > (shownLines.get(text) || 0) && !typed) fresh.push(text.trim());
    });
    shownLines = counts;
    shownRows = rows;
    if (fresh.length) announce(fresh);
    const { row, col, visible } = state.cursor;
    // What the program waits for: the answer at the cursor, or a key after the last line.
    const lastLine = [...rows].reverse().find((text) => text.trim()) || '';
    let where = '';
    if (visible) {
      where = `Cursor at row ${row}, column ${col}: ${rows[row - 1].slice(0, col - 1).trim() || 'an empty line'}`;
    } else if (status.waiting && running) {
      where = `Waiting for a key: ${lastLine.trim()}`;
    }
    if (cursorText.textContent !== where) cursorText.textContent = where;
  };

  // ------------------------------------------------------------------ the paper

  // The printer's bytes as they came, in a buffer that doubles as it fills.
  class ByteLog {
    constructor() { this.data = new Uint8Array(4096); this.length = 0; }
    push(byte) {
      if (this.length === this.data.length) {
        const larger = new Uint8Array(2 * this.data.length);
        larger.set(this.data);
        this.data = larger;
      }
      this.data[this.length++] = byte;
    }
    bytes() { return this.data.subarray(0, this.length); }
  }

  // Every run prints on a sheet of its own, headed by the run's start. Its lines are set as
  // the bytes come and put on the page at the next frame, only what is new, so a byte costs
  // the same on the thousandth page as on the first. CR goes back to the line's start (the
  // next text overwrites), LF to the next line at the same column, FF to a new page, BS one
  // column back; the bytes show as their PC glyphs. A page after the last form feed that
  // holds only blanks is not shown.
  const runs = [];  // {started: Date, bytes: ByteLog, sheet, downloaded: bytes downloaded}
  const kNewPage = null;  // in a sheet's queue of set lines
  const twoDigits = (n) => String(n).padStart(2, '0');
  const stamp = (d, dateTimeGap, timeGap) =>
    `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}${dateTimeGap}` +
    `${twoDigits(d.getHours())}${timeGap}${twoDigits(d.getMinutes())}${timeGap}${twoDigits(d.getSeconds())}`;

  const newSheet = (started) => {
    const element = document.createElement('section');
    element.className = 'sheet';
    const heading = document.createElement('h3');
    heading.textContent = `Run of ${stamp(started, ' ', ':')}`;
    element.appendChild(heading);
    paperPages.appendChild(element);
    paper.hidden = false;
    const sheet = { element, page: null, tail: null, held: [], queue: [], line: [], col: 0 };
    startPage(sheet);
    return sheet;
  };
  // A page on the sheet, with the lines held for it. The lines set at one frame are a block
  // of their own, so that the browser lays out only those, however long the page; the line
  // being printed is the last block.
  const startPage = (sheet) => {
    const page = document.createElement('div');
    page.className = 'page paper-type';
    sheet.tail = document.createElement('div');
    page.appendChild(sheet.tail);
    sheet.element.appendChild(page);
    sheet.page = page;
    const held = sheet.held;
    sheet.held = [];
    putLines(sheet, held);
  };
  const putLines = (sheet, lines) => {
    if (!lines.length) return;
    const block = document.createElement('div');
    block.textContent = `${lines.join('\n')}\n`;
    sheet.page.insertBefore(block, sheet.tail);
  };

  const setByte = (sheet, byte) => {
    const endLine = () => { sheet.queue.push(sheet.line.join('')); sheet.line = []; sheet.col = 0; };
    if (byte === 10) {
      const keep = sheet.col;
      endLine();
      sheet.col = keep;
      sheet.line = Array(keep).fill(' ');
    } else if (byte === 13) {
      sheet.col = 0;
    } else if (byte === 12) {
      if (sheet.line.length) endLine();
      sheet.queue.push(kNewPage);
    } else if (byte === 8) {
      sheet.col = Math.max(0, sheet.col - 1);
    } else {
      const ch = byte < 32 ? ' ' : String.fromCodePoint(glyphs[byte]);
      while (sheet.line.length < sheet.col) sheet.line.push(' ');
      sheet.line[sheet.col++] = ch;
    }
  };

  const showSheet = (sheet) => {
    let lines = [];
    for (const item of sheet.queue) {
      if (item === kNewPage) {
        if (sheet.page) putLines(sheet, lines); else startPage(sheet);
        lines = [];
        sheet.page = null;  // the next page is started when it gets something to show
        sheet.tail = null;
      } else if (sheet.page) {
        lines.push(item);
      } else {
        sheet.held.push(item);
        if (item.trim() !== '') startPage(sheet);
      }
    }
    sheet.queue = [];
    if (sheet.page) putLines(sheet, lines);
    const partial = sheet.line.join('');
    if (!sheet.page && partial.trim() !== '') startPage(sheet);
    if (sheet.page && sheet.tail.textContent !== partial) sheet.tail.textContent = partial;
  };

  // The paper follows what is printed unless the reader scrolled back.
  let followPaper = true;
  paperPages.addEventListener('scroll', () => {
    followPaper = paperPages.scrollTop + paperPages.clientHeight >= paperPages.scrollHeight - 8;
  }, { passive: true });
  let paperFrameRequested = false;
  const showPaper = () => {
    paperFrameRequested = false;
    for (const run of runs) if (run.sheet && run.sheet.queue.length + run.sheet.line.length) showSheet(run.sheet);
    if (followPaper) paperPages.scrollTop = paperPages.scrollHeight;
    downloadAll.hidden = runs.filter((run) => run.sheet).length < 2;
  };
  const requestPaperFrame = () => {
    if (paperFrameRequested) return;
    paperFrameRequested = true;
    requestAnimationFrame(showPaper);
  };
  const printByte = (byte) => {
    const run = runs[runs.length - 1];
    run.bytes.push(byte);
    if (!run.sheet) {
      run.sheet = newSheet(run.started);
      fitPaper();
    }
    setByte(run.sheet, byte);
    requestPaperFrame();
  };

  // The paper's type is as large as lets its 80 columns (and margins of a column) fit the width.
  const kPaperColumns = 80;
  const kPaperMarginEm = 1;
  const kPaperLargestPx = 15;
  let paperEmPerColumn = 0;
  const fitPaper = () => {
    if (paper.hidden) return;
    if (!paperEmPerColumn) {
      const probe = document.createElement('pre');
      probe.className = 'paper-type paper-probe';
      probe.textContent = 'M'.repeat(kPaperColumns);
      document.body.appendChild(probe);
      paperEmPerColumn = probe.getBoundingClientRect().width / 100 / kPaperColumns;
      probe.remove();
    }
    const size = paperPages.clientWidth / (kPaperColumns * paperEmPerColumn + 2 * kPaperMarginEm);
    paperPages.style.setProperty('--paper-type', `${Math.min(kPaperLargestPx, size).toFixed(3)}px`);
  };

  const download = (bytes, name) => {
    const blob = new Blob([bytes], { type: 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  };
  const downloadAll = document.getElementById('paper-download-all');
  // Printed or downloaded paper is kept: leaving the page then asks nothing for it.
  const keepAll = () => { for (const run of runs) run.downloaded = run.bytes.length; };
  document.getElementById('paper-print').addEventListener('click', () => { keepAll(); window.print(); });
  // This run's paper: the run that printed last.
  document.getElementById('paper-download').addEventListener('click', () => {
    const run = runs.filter((r) => r.sheet).pop();
    if (!run) return;
    run.downloaded = run.bytes.length;
    download(run.bytes.bytes().slice(), `numino-printer-${stamp(run.started, '-', '')}.txt`);
  });
  document.getElementById('paper-download-all').addEventListener('click', () => {
    const all = new ByteLog();
    for (const run of runs) for (const byte of run.bytes.bytes()) all.push(byte);
    keepAll();
    download(all.bytes().slice(), 'numino-printer-all-runs.txt');
  });
  // Whether some printed paper was neither downloaded nor printed.
  const paperNotDownloaded = () => runs.some((run) => run.bytes.length > run.downloaded);
  const scrollPaper = (pages) => paperPages.scrollBy({ top: pages * paperPages.clientHeight * 0.9 });
  document.getElementById('paper-up').addEventListener('click', () => scrollPaper(-1));
  document.getElementById('paper-down').addEventListener('click', () => scrollPaper(1));
  document.getElementById('paper-latest').addEventListener('click', () => {
    followPaper = true;
    paperPages.scrollTop = paperPages.scrollHeight;
  });
  const printerOff = document.getElementById('printer-off');

  // ------------------------------------------------------------------ the keyboard

  // KeyboardEvent.code -> [make code, separate key (E0 prefix)].
  const kKeys = facts.keys;
  const { pause: kPause, numLock: kNumLock, prtSc: kPrtSc } = facts.makeCodes;
  const { shiftBit: kShift, ctrlBit: kCtrl, altBit: kAlt } = facts.calls;
  const { press: kPress, repeat: kRepeat, release: kRelease } = facts.calls;
  const kModifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
    'AltLeft', 'AltRight', 'CapsLock', 'NumLock', 'ScrollLock']);
  // Esc, Enter, Tab and Backspace type the PC's characters: [plain, Shift, Ctrl, both].
  const kControlKeys = facts.controlKeys;
  // Ctrl with these types a control character, as on the PC.
  const kCtrlCharacters = facts.ctrlCharacters;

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
  const kCodeOfCharacter = facts.characterKeys;  // the US layout's main block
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
    const control = kControlKeys[code] || (mods & kCtrl ? null : kControlKeys[kCodeOfKey[e.key]]);
    if (control) return control[(mods & kShift ? 1 : 0) + (mods & kCtrl ? 2 : 0)];
    if (mods & kCtrl) return kCtrlCharacters[code] || 0;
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
  // Shift+F10 is the program's; neither it nor the menu key opens a menu over the screen
  // (the browser raises it at the focus, with no mouse button), nor does a click on it.
  const screenWrap = document.getElementById('screen-wrap');
  document.addEventListener('contextmenu', (e) => {
    if (!running && !state.ended) return;
    const byKey = e.button !== 2 && screenHasFocus();
    if (byKey || screenWrap.contains(e.target)) e.preventDefault();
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
  // anywhere else (a pause at the question too) it is a key (the space bar), so it goes
  // on where any key does.
  canvas.addEventListener('click', (e) => {
    const touched = e.pointerType ? e.pointerType !== 'mouse' : coarse;
    if (!touched || !running) return;
    if (state.cursor.visible && !status.paused) { typing.focus(); return; }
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
  const status = { waiting: false, paused: false, echo: false };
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
  window.addEventListener('beforeunload', (e) => {
    const underWay = running && begun;
    if (!underWay && !paperNotDownloaded()) return;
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
    runs.push({ started: new Date(), bytes: new ByteLog(), sheet: null, downloaded: 0 });
    begun = false;
    status.paused = false;
    status.echo = false;
    updateStatus();
    Module._numino_run();
  };
  runAgain.addEventListener('click', () => { canvas.focus(); start(); });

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
    numinoPage: {
      present(cells, row, col, visible, block, border) {
        state.cells = cells;
        state.cursor = { row, col, visible, block };
        state.border = border;
        requestPaint();
      },
      state(waiting, paused, echo) {
        status.waiting = waiting;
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
      print: printByte,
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
    ended() { return state.ended; },
    painted() { return state.painted; },
  };

  fit();
  requestPaint();
  updateStatus();
})();
