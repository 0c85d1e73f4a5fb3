#!/usr/bin/env python3
"""The browser edition in a real browser, against the terminal edition.

    browser_test.py --browser chromium|firefox --page build/web/page/numino.html \
        --terminal-screens build/test/tests/numino_terminal_screens \
        --pc-facts build/test/tests/numino_pc_facts

Every key script of key_scripts.json runs in the browser (real key events through
WebDriver) and in the terminal edition (a pty read by libvterm), both with the clock at
noon; each step waits for its text, then for the screen to rest (no change for the step's
"settle" milliseconds), and its 25x80 cells (code and attribute), the cursor and the
printed bytes must be the same. Then the keys a browser would take for itself, held and lone keys, the
pause keys, loading from file:// and http://, and the page's Content-Security-Policy.
A browser that is not installed fails the run: nothing is skipped.
"""
import argparse
import base64
import concurrent.futures
import functools
import http.server
import json
import math
import os
import pathlib
import re
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browsers import KEY, key_actions, open_browser  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
SCRIPTS = json.loads((HERE / 'key_scripts.json').read_text())
ARGS = None

def page_first_frame(page):
    """The program's first frame the built page carries (its numino-title block): the
    cells as rows of [character, attribute], and the cursor."""
    html = pathlib.Path(page).read_text(encoding='utf-8')
    found = re.search(r'<script type="application/json" id="numino-title">(.*?)</script>', html, re.S)
    if not found:
        raise AssertionError('the page carries no first frame')
    frame = json.loads(found.group(1))
    cells = base64.b64decode(frame['cells'])
    rows = [[[cells[2 * (r * 80 + c)], cells[2 * (r * 80 + c) + 1]] for c in range(80)] for r in range(25)]
    cursor = frame['cursor']
    return rows, {'row': cursor['row'], 'col': cursor['col'], 'visible': cursor['visible']}


def page_facts(page):
    """The PC facts the built page carries (its numino-facts block)."""
    html = pathlib.Path(page).read_text(encoding='utf-8')
    found = re.search(r'<script type="application/json" id="numino-facts">(.*?)</script>', html, re.S)
    if not found:
        raise AssertionError('the page carries no PC facts')
    return json.loads(found.group(1))


@functools.lru_cache(maxsize=None)
def program_facts_text():
    return subprocess.run([ARGS.pc_facts], capture_output=True, text=True, check=True).stdout


def program_facts():
    """The same facts from the program's own definitions (web/make_facts.cpp, built here)."""
    return json.loads(program_facts_text())


# Before the page's scripts: the clock held at noon (as libfaketime holds the terminal
# edition's) and a record of every Content-Security-Policy violation.
PRELOAD = '''() => {
  const noon = new Date(2026, 11, 22, 12, 0, 0, 0).getTime();
  const RealDate = Date;
  class NoonDate extends RealDate {
    constructor(...args) { if (args.length === 0) super(noon); else super(...args); }
    static now() { return noon; }
  }
  window.Date = NoonDate;
  window.cspViolations = [];
  window.wasHidden = false;
  document.addEventListener('visibilitychange', () => { if (document.hidden) window.wasHidden = true; });
  document.addEventListener('securitypolicyviolation', (e) => {
    window.cspViolations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
}'''

# The bytes an xterm sends for the keys of the scripts.
TERMINAL_KEYS = {
    'F1': '\x1bOP', 'F2': '\x1bOQ', 'F3': '\x1bOR', 'F4': '\x1bOS', 'F5': '\x1b[15~',
    'F6': '\x1b[17~', 'Enter': '\r', 'Esc': '\x1b', 'Backspace': '\x7f', 'Tab': '\t',
    'Left': '\x1b[D', 'Right': '\x1b[C', 'Home': '\x1b[H', 'End': '\x1b[F', 'Ins': '\x1b[2~',
    'Del': '\x1b[3~',
}


def terminal_bytes(name):
    if name.startswith('Ctrl+') and len(name) == 6:
        return chr(ord(name[5].upper()) & 0x1f)
    return TERMINAL_KEYS.get(name, name)


def row_text(cells, row):
    return ''.join(chr(code) if 32 <= code < 127 else '?' for code, _ in cells[row - 1])


def normalised(cells):
    # A blank cell shows only its background: terminals do not keep the foreground of
    # an erased cell, and nobody can see it.
    return [[(32, attr & 0x70) if code in (0, 32, 255) else (code, attr) for code, attr in row]
            for row in cells]


def differences(expected, actual):
    lines = []
    for r, (want, got) in enumerate(zip(normalised(expected), normalised(actual)), 1):
        if want != got:
            cols = [c + 1 for c in range(80) if want[c] != got[c]]
            lines.append('row %d differs at columns %s\n  terminal: %r %s\n  browser:  %r %s' % (
                r, cols[:8], ''.join(chr(c) for c, _ in want), [a for _, a in want][cols[0] - 1],
                ''.join(chr(c) for c, _ in got), [a for _, a in got][cols[0] - 1]))
    return lines


# ---------------------------------------------------------------- the terminal edition

def terminal_run(script):
    """Snapshots (cells, cursor) of each step, the printed bytes and the exit status."""
    tool = subprocess.Popen([ARGS.terminal_screens], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)

    def ask(line):
        tool.stdin.write(line + '\n')
        tool.stdin.flush()
        answer = json.loads(tool.stdout.readline())
        if 'error' in answer:
            raise AssertionError('terminal edition, %s: %s' % (script['name'], answer['error']))
        return answer

    snaps = []
    try:
        for step in script['steps']:
            for name in step.get('keys', []):
                ask('send ' + terminal_bytes(name).encode('latin-1').hex())
                ask('settle 30')
            if 'until' in step:
                row, col, text = step['until']
                ask('until %d %d %s' % (row, col, text))
            ask('quiet %d' % step.get('settle', 150))
            snap = ask('snap')
            snaps.append((snap['cells'], snap['cursor']))
        printed = bytes(ask('printed')['printed'])
        status = ask('exit')['exit'] if script.get('ends') else None
    finally:
        tool.stdin.close()
        tool.wait(timeout=30)
        tool.stdout.close()
    return snaps, printed, status


@functools.lru_cache(maxsize=None)
def terminal_references():
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        runs = {s['name']: pool.submit(terminal_run, s) for s in SCRIPTS}
        return {name: run.result() for name, run in runs.items()}


# ---------------------------------------------------------------- the browser edition

class Page:
    def __init__(self, browser):
        self.b = browser

    def start(self, url=None):
        """The page loaded and the program running at its title (the page shows the
        title it carries before that)."""
        self.b.load(url or ARGS.page_url)
        self.wait_for(lambda: self.b.eval('window.numino.presented()') > 0 and
                      self.row(20).startswith(' ' * 25 + 'PRESS ANY KEY TO CONTINUE'), 'the title')

    def cells(self):
        return self.b.eval('window.numino.cells()')

    def row(self, row):
        return row_text(self.cells(), row)

    def press(self, *names):
        actions = []
        for name in names:
            actions += key_actions(name) + [('pause', 30)]
        self.b.keys(actions)

    def frame(self):
        """After the page's next painted frame (it paints once a frame, what changed)."""
        self.b.eval('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))')

    def wait_for(self, condition, what, timeout=10):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                screen = '\n'.join('%2d |%s|' % (r, row_text(self.cells(), r)) for r in range(1, 26))
                raise AssertionError('waited for %s in vain:\n%s' % (what, screen))
            time.sleep(0.05)

    def quiet(self, ms):
        """Until the screen has not changed for `ms` milliseconds (a loaded machine may
        take longer to draw than a fixed wait allows)."""
        last, since = None, time.monotonic()
        deadline = since + 10 + ms / 1000
        while True:
            now_cells = self.cells()
            now = time.monotonic()
            if now_cells != last:
                last, since = now_cells, now
            elif now - since >= ms / 1000:
                return
            if now > deadline:
                raise AssertionError('the screen kept changing for %g s' % (now - since))
            time.sleep(0.03)

    def until(self, row, col, text):
        self.wait_for(lambda: self.row(row)[col - 1:].startswith(text),
                      '%r at row %d column %d' % (text, row, col))

    def to_menu(self, answer='n'):
        self.press('x')
        self.until(14, 1, 'WOULD YOU LIKE')
        self.press(*answer, 'Enter')
        self.until(13, 1, ' PLEASE MAKE A SELECTION')

    def run(self, script):
        self.start()
        snaps = []
        sizes = [(700, 500), (1500, 1100), (1280, 1024)]
        for number, step in enumerate(script['steps']):
            if step.get('keys'):
                self.press(*step['keys'])
            if script.get('resize'):
                # While the results are drawn: the screen must stay exact.
                self.b.resize(*sizes[number % len(sizes)])
            if script.get('hide') and step.get('keys'):
                # The tab hidden (timers slowed) while the program works and prints.
                self.b.hide_for(0.6)
            if 'until' in step:
                self.until(*step['until'])
            self.quiet(step.get('settle', 150))
            snaps.append((self.cells(), self.b.eval('window.numino.cursor()')))
        printed = self.b.eval('window.numino.printed()').encode('latin-1')
        if script.get('resize'):
            self.b.resize(1280, 1024)
        if script.get('ends'):
            self.wait_for(lambda: self.b.eval('window.numino.ended()'), 'the end')
        return snaps, printed


def lotto_rows(cells):
    return [row_text(cells, r) for r in range(1, 26)
            if re.match(r'YOUR LOTTO 47 PICKS ARE: (\d\d ){6}', row_text(cells, r))]


class OneBrowser(unittest.TestCase):
    """A browser of ARGS.browser open for the whole class, with `preload` run before
    every page's own scripts, and the page's driver in `page`."""
    preload = PRELOAD

    @classmethod
    def setUpClass(cls):
        cls.browser_cm = open_browser(ARGS.browser)
        cls.browser = cls.browser_cm.__enter__()
        cls.browser.preload(cls.preload)
        cls.page = Page(cls.browser)

    @classmethod
    def tearDownClass(cls):
        cls.browser_cm.__exit__(None, None, None)


class BrowserEdition(OneBrowser):
    @classmethod
    def setUpClass(cls):
        cls.references = concurrent.futures.ThreadPoolExecutor(1).submit(terminal_references)
        super().setUpClass()

    def test_key_scripts_give_the_terminal_editions_screens_and_printed_bytes(self):
        references = self.references.result()
        for script in SCRIPTS:
            with self.subTest(script=script['name']):
                snaps, printed = self.page.run(script)
                want_snaps, want_printed, status = references[script['name']]
                self.assertEqual(len(snaps), len(want_snaps))
                for i, ((cells, cursor), (want_cells, want_cursor)) in enumerate(zip(snaps, want_snaps)):
                    diff = differences(want_cells, cells)
                    self.assertFalse(diff, 'step %d of %s:\n%s' % (i + 1, script['name'], '\n'.join(diff)))
                    if want_cursor['visible'] or cursor['visible']:
                        self.assertEqual(cursor, want_cursor, 'the cursor at step %d' % (i + 1))
                self.assertEqual(printed, want_printed, 'the printed bytes')
                if script.get('ends'):
                    self.assertEqual(status, 0)
                if script.get('hide'):
                    self.assertTrue(self.browser.eval('window.wasHidden'), 'the tab was never hidden')
                self.assertEqual(self.browser.eval('window.cspViolations'), [])

    def test_a_held_f1_gives_result_after_result(self):
        self.page.start()
        self.page.to_menu()
        self.browser.keys([('down', KEY['F1']), ('pause', 2500), ('up', KEY['F1'])])
        # Only the presses of the hold are drawn; a loaded machine may draw them late.
        self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) >= 3, 'three results')
        rows = lotto_rows(self.page.cells())
        self.assertGreaterEqual(len(rows), 3, rows)
        self.assertGreater(len(set(rows)), 1, rows)

    def test_pause_keys_hold_the_program_until_another_key(self):
        # Ctrl let go before S: the release of S is still the release of Ctrl+S (a pause
        # takes a release for a key, and a plain "s" would end it at once).
        ctrl_first = [('down', KEY['Ctrl']), ('down', 's'), ('up', KEY['Ctrl']), ('up', 's')]
        pause_keys = [('Pause', lambda: self.page.press('Pause')),
                      ('Ctrl+S', lambda: self.page.press('Ctrl+S')),
                      ('Ctrl+S, Ctrl let go first', lambda: self.browser.keys(ctrl_first))]
        if ARGS.browser == 'chromium':
            # WebDriver has no value for Num Lock; Chromium's own input does.
            def ctrl_num_lock():
                self.browser.cdp_key('rawKeyDown', 'NumLock', 'NumLock', 144, modifiers=2)
                self.browser.cdp_key('keyUp', 'NumLock', 'NumLock', 144, modifiers=2)
            pause_keys.append(('Ctrl+NumLock', ctrl_num_lock))
        for name, pause in pause_keys:
            with self.subTest(key=name):
                self.page.start()
                self.page.to_menu()
                pause()
                time.sleep(0.2)
                self.page.press('F1')
                time.sleep(0.8)
                self.assertEqual(lotto_rows(self.page.cells()), [], 'F1 ran during the pause')
                self.page.press(' ')
                self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) == 1, 'F1 after the pause')

    def test_ctrl_break_and_ctrl_prtsc_are_the_pcs_own_keys(self):
        self.page.start()
        self.page.to_menu()
        if ARGS.browser == 'chromium':
            # Print Screen has no WebDriver value; Chromium's own input sends it.
            def daily3_rows():
                return sum(row_text(self.page.cells(), r).startswith('YOUR DAILY 3 PICK IS')
                           for r in range(1, 26))
            for number in (1, 2):
                self.browser.cdp_key('rawKeyDown', 'PrintScreen', 'PrintScreen', 44, modifiers=2)
                self.browser.cdp_key('keyUp', 'PrintScreen', 'PrintScreen', 44, modifiers=2)
                self.page.press('F3')
                # Each result drawn before the next key, however long a loaded machine takes.
                self.page.wait_for(lambda: daily3_rows() == number, 'Daily 3 result %d' % number)
            echoed = self.browser.eval('window.numino.printed()')
            self.assertRegex(echoed, r'^\r\nYOUR DAILY 3 PICK IS: \d{3} \r\n\r\n$')
        self.page.start()
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.page.press('a', 'b')
        self.browser.keys([('down', KEY['Ctrl']), ('down', KEY['Pause']), ('up', KEY['Pause']),
                           ('up', KEY['Ctrl'])])
        self.page.until(14, 57, 'ab*Break*')
        self.page.until(15, 1, 'Hit any key to return to system')

    def test_the_cursor_mark_blinks_on_its_cell_in_the_shape_of_the_mode(self):
        self.page.start()
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        # Where the mark is (screen pixels), whether it shows, and whether it has the colour
        # of its cell's text in the PC's palette.
        mark = '''(() => {
            const c = document.getElementById('cursor');
            const s = document.getElementById('screen').getBoundingClientRect();
            const r = c.getBoundingClientRect(), k = s.width / 656;
            const {row, col} = window.numino.cursor();
            const fg = window.numino.cells()[row - 1][col - 1][1] & 0x0f;
            const pc = %s[fg];
            const want = `rgb(${pc >> 16}, ${(pc >> 8) & 0xff}, ${pc & 0xff})`;
            return [getComputedStyle(c).visibility, Math.round((r.x - s.x) / k), Math.round((r.y - s.y) / k),
                    Math.round(r.width / k), Math.round(r.height / k),
                    getComputedStyle(c).backgroundColor === want]; })()''' % json.dumps(program_facts()['palette'])

        def phases():
            seen = set()
            for _ in range(12):
                seen.add(tuple(self.browser.eval(mark)))
                time.sleep(0.06)
            return seen
        # Column 57, row 14 inside the one-cell border: an underline, then a half block.
        self.assertEqual(phases(), {('visible', 456, 238, 8, 2, True), ('hidden', 456, 238, 8, 2, True)})
        self.page.press('Ins')
        self.assertEqual(phases(), {('visible', 456, 232, 8, 8, True), ('hidden', 456, 232, 8, 8, True)})
        # Larger and smaller windows scale the screen by whole pixels (or below 1x to fit);
        # the mark follows its cell.
        for width, height, scale in [(1500, 1100, 2), (2100, 1560, 3), (500, 400, None)]:
            self.browser.resize(width, height)
            time.sleep(0.3)
            shown = self.browser.eval('document.getElementById("screen").getBoundingClientRect().width '
                                      '* devicePixelRatio / 656')
            if scale:
                self.assertAlmostEqual(shown, scale, places=3)
            else:
                self.assertLess(shown, 1)
            self.assertEqual(phases(), {('visible', 456, 232, 8, 8, True), ('hidden', 456, 232, 8, 8, True)})
        self.browser.resize(1280, 1024)
        # After the end the mark stays where the program left it, steady, an underline again.
        self.page.press('n', 'Enter')
        self.page.until(13, 1, ' PLEASE MAKE A SELECTION')
        self.page.press(' ', 'F6')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        cursor = self.browser.eval('window.numino.cursor()')
        self.assertTrue(cursor['visible'])
        self.assertEqual(phases(), {('visible', cursor['col'] * 8, cursor['row'] * 16 + 14, 8, 2, True)})

    def test_assistive_technology_reads_the_rows_and_unknown_keys_stay_the_browsers(self):
        self.page.start()
        self.page.to_menu()
        self.browser.eval('''(() => { window.seenKeys = [];
            window.addEventListener('keydown', (e) => window.seenKeys.push([e.code, e.defaultPrevented]));
            return true; })()''')
        # Keys the PC had not (the system keys) are ignored and left to the browser.
        self.browser.keys([('down', '\ue03d'), ('up', '\ue03d')])
        self.page.press('F1')
        self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) == 1, 'a result')
        self.page.frame()
        seen = self.browser.eval('window.seenKeys')
        self.assertIn(['MetaLeft', False], seen)
        self.assertIn(['F1', True], seen)
        live = self.browser.eval('''[...document.querySelectorAll('#screen-text > div')]
            .map((d) => d.textContent)''')
        # The mirror is read at will; what is new is announced from a live region of its own.
        self.assertEqual(self.browser.eval('document.getElementById("screen-news").getAttribute("aria-live")'),
                         'polite')
        self.assertEqual(live, [row_text(self.page.cells(), r).rstrip() for r in range(1, 26)])

    def test_the_page_carries_the_programs_pc_facts(self):
        # The palette, the keys' make codes, the characters the control keys and Ctrl type
        # and the numbers of the page's calls: in the page as the program defines them.
        self.assertEqual(page_facts(ARGS.page), program_facts())

    def test_the_canvas_shows_each_cell_in_the_pc_colours_of_its_attribute(self):
        self.page.start()
        self.page.to_menu()
        self.page.press('F2')
        self.page.wait_for(lambda: any(row_text(self.page.cells(), r).startswith('YOUR KENO')
                                       for r in range(1, 26)), 'a result')
        palette = program_facts()['palette']
        # At a window for each way the canvas is drawn: once, twice and three times the PC's
        # pixels, and twice shown smaller (the space between whole multiples); tall windows,
        # so that the width decides, whatever the browser's own bars take of the height.
        for width, height, multiple in [(700, 1400, 1), (1400, 1400, 2), (2000, 2000, 3),
                                         (1200, 1800, 2)]:
            with self.subTest(window=(width, height)):
                self.browser.resize(width, height)
                time.sleep(0.3)
                self.page.frame()
                # Every pixel of every cell against the glyph's bit, the attribute's colours and the
                # program's table of the PC's colours; the border all of one PC colour.
                wrong = self.browser.eval('''(() => {
                    const palette = %s;
                    const font = Uint8Array.from(atob(document.getElementById('numino-font').textContent.trim()),
                                                 (c) => c.charCodeAt(0));
                    const canvas = document.getElementById('screen');
                    // Drawn at a whole multiple of the PC's pixels: every dot a square of that many.
                    const m = canvas.width / 656;
                    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
                    const dot = (x, y) => { const i = 4 * (y * canvas.width + x);
                                            return (data[i] << 16) | (data[i + 1] << 8) | data[i + 2]; };
                    const rgb = (x, y) => { const want = dot(x * m, y * m);
                      for (let dy = 0; dy < m; ++dy) for (let dx = 0; dx < m; ++dx)
                        if (dot(x * m + dx, y * m + dy) !== want) return -1;
                      return want; };
                    const cells = window.numino.cells();
                    let wrong = 0;
                    for (let r = 0; r < 25; ++r) for (let c = 0; c < 80; ++c) {
                      const [code, attr] = cells[r][c];
                      for (let y = 0; y < 16; ++y) for (let x = 0; x < 8; ++x) {
                        const on = font[code * 16 + y] & (0x80 >> x);
                        const want = palette[on ? attr & 15 : (attr >> 4) & 7];
                        if (rgb(8 + c * 8 + x, 16 + r * 16 + y) !== want) ++wrong;
                      }
                    }
                    const border = rgb(0, 0);
                    for (let x = 0; x < 656; ++x) if (rgb(x, 0) !== border || rgb(x, 431) !== border) ++wrong;
                    return [wrong, palette.indexOf(border), canvas.width / m, canvas.height / m, m]; })()''' % json.dumps(palette))
                self.assertEqual(wrong[0], 0, 'pixels not as their cells say')
                self.assertGreaterEqual(wrong[1], 0, 'the border is no PC colour')
                self.assertEqual(wrong[2:4], [656, 432])
                self.assertEqual(wrong[4], multiple, 'canvas pixels a dot')

    def screen_space(self):
        """The screen's box and the space it may take (CSS pixels): the width of its box
        less the on-screen keys beside it, the height below its top less the keys and the
        line under it."""
        return self.browser.eval('''(() => {
            const s = document.getElementById('screen').getBoundingClientRect();
            const box = document.getElementById('screen-box');
            // What shares the box: beside the screen (a phone held sideways) or under it.
            let beside = 0, under = 0;
            for (const id of ['touch-keys', 'screen-foot']) {
              const r = document.getElementById(id).getBoundingClientRect();
              if (!r.width) continue;
              if (r.left >= s.right - 1) beside = Math.max(beside, r.width);
              else if (r.top >= s.bottom - 1) under += r.height;
            }
            return {width: s.width, height: s.height, right: s.right, bottom: s.bottom,
                    spaceWidth: box.clientWidth - beside, spaceHeight: innerHeight - s.top - under,
                    ratio: devicePixelRatio}; })()''')

    def choose_size(self, mode):
        self.browser.eval('''(() => { const s = document.getElementById('screen-size');
            s.value = %s; s.dispatchEvent(new Event('change')); return true; })()''' % json.dumps(mode))

    def test_the_screen_fills_the_space_of_phones_and_laptops_in_each_size_choice(self):
        self.page.start()
        # Phones upright and sideways, a small phone, a laptop's window.
        spaces = [(390, 844, 3), (844, 390, 3), (360, 640, 2), (1366, 768, 1)]
        try:
            for mode in ['sharp', 'fit', '4:3']:
                self.choose_size(mode)
                for width, height, ratio in spaces:
                    with self.subTest(size=mode, space=(width, height, ratio)):
                        self.browser.emulate(width, height, ratio)
                        time.sleep(0.3)
                        got = self.screen_space()
                        fill = max(got['width'] / got['spaceWidth'], got['height'] / got['spaceHeight'])
                        self.assertGreaterEqual(fill, 0.85 if mode == 'sharp' else 0.98, got)
                        self.assertLessEqual(got['right'], got['spaceWidth'] + 0.5, got)
                        self.assertLessEqual(got['width'] / got['spaceWidth'], 1.001, got)
                        self.assertLessEqual(got['height'] / got['spaceHeight'], 1.001, got)
                        aspect = 4 / 3 if mode == '4:3' else 656 / 432
                        self.assertAlmostEqual(got['width'] / got['height'], aspect, delta=0.01)
                        dots = got['width'] * got['ratio'] / 656
                        if mode == 'sharp' and math.floor(dots + 1e-6) >= 0.85 * max(dots, 1) and dots >= 1:
                            self.assertAlmostEqual(dots, round(dots), places=3, msg='whole device pixels')
            # The choice is kept for the next visit.
            self.browser.emulate(None, None, None)
            self.page.start()
            self.assertEqual(self.browser.eval('document.getElementById("screen-size").value'), '4:3')
            got = self.screen_space()
            self.assertAlmostEqual(got['width'] / got['height'], 4 / 3, delta=0.01)
        finally:
            self.browser.emulate(None, None, None)
            self.choose_size('sharp')

    def test_a_frame_paints_once_and_only_the_cells_that_changed(self):
        self.page.start()
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        # Every present of the program, every painted frame (with the animation frame it
        # fell in) and every picture rectangle drawn onto the screen's canvas.
        self.browser.eval('''(() => {
            window.probe = {presents: 0, repeats: 0, paints: [], paper: [], drawn: [], frame: 0};
            new MutationObserver(() => window.probe.paper.push(window.probe.frame)).observe(
              document.getElementById('paper-pages'), {childList: true, subtree: true, characterData: true});
            const tick = () => { ++window.probe.frame; requestAnimationFrame(tick); };
            requestAnimationFrame(tick);
            const present = Module.numinoPage.present;
            let last = '';
            Module.numinoPage.present = (...args) => {
              ++window.probe.presents;
              const shown = JSON.stringify([Array.from(args[0]), ...args.slice(1)]);
              if (shown === last) ++window.probe.repeats;
              last = shown;
              present(...args); };
            window.numinoFramePainted = () => window.probe.paints.push(window.probe.frame);
            const draw = CanvasRenderingContext2D.prototype.drawImage;
            CanvasRenderingContext2D.prototype.drawImage = function (...args) {
              if (this.canvas.id === 'screen') window.probe.drawn.push(args.slice(1, 5));
              return draw.apply(this, args); };
            return true; })()''')
        time.sleep(1)  # the cursor blinks: its mark is no canvas pixel
        self.page.press('a')
        self.page.until(14, 57, 'a')
        self.page.frame()
        # The one cell typed, at column 57 of row 14 inside the one-cell border.
        self.assertEqual(self.browser.eval('window.probe.drawn'), [[8 + 56 * 8, 16 + 13 * 16, 8, 16]])
        self.page.press('Backspace', 'y', 'Enter')
        self.page.until(13, 1, ' PLEASE MAKE A SELECTION')
        self.browser.eval('(window.probe.presents = 0, window.probe.paints = [], window.probe.paper = [], true)')
        self.page.press('F5')
        self.page.quiet(600)
        probe = self.browser.eval('window.probe')
        self.assertGreater(self.browser.eval('window.numino.printed().length'), 0)
        # One F5 changes the screen line by line while it prints, all in one task: far more
        # presents than frames painted, and none of a screen the page already had (the
        # console presents before every printed byte).
        self.assertGreater(probe['presents'], 2 * len(probe['paints']), probe['presents'])
        self.assertEqual(probe['repeats'], 0, 'a screen presented twice over')
        self.assertEqual(len(probe['paints']), len(set(probe['paints'])), 'two paints in one frame')
        # The paper is set in frames of its own: printing adds nothing to the screen's frame.
        self.assertTrue(probe['paper'], 'the paper was not added to')
        self.assertEqual(set(probe['paper']) & set(probe['paints']), set(), 'paper and screen in one frame')

    def paper(self):
        return self.browser.eval('''(() => { const p = document.getElementById('paper-pages');
            return {top: p.scrollTop, bottom: p.scrollHeight - p.clientHeight,
                    sheets: [...p.querySelectorAll('.sheet')].map((s) => [s.querySelector('h3').textContent,
                             [...s.querySelectorAll('.page')].map((e) => e.textContent)]),
                    cut: [...p.querySelectorAll('.page')].filter((e) => e.scrollWidth > e.clientWidth).length,
                    // Whether a full line of 80 columns would fit the page.
                    fits80: (() => { const page = p.querySelector('.page'), line = document.createElement('div');
                      line.textContent = 'M'.repeat(80); page.appendChild(line);
                      const fits = page.scrollWidth <= page.clientWidth; line.remove(); return fits; })(),
                    type: parseFloat(getComputedStyle(p.querySelector('.page')).fontSize)}; })()''')

    def downloaded(self, button):
        return bytes(self.browser.eval('''new Promise((resolve) => {
            const create = URL.createObjectURL, click = HTMLAnchorElement.prototype.click;
            URL.createObjectURL = (blob) => {
              blob.arrayBuffer().then((b) => resolve(Array.from(new Uint8Array(b))));
              return 'blob:null/none';
            };
            HTMLAnchorElement.prototype.click = () => {
              URL.createObjectURL = create; HTMLAnchorElement.prototype.click = click; };
            document.getElementById(%s).click();
          })''' % json.dumps(button)))

    def test_each_run_prints_on_a_sheet_of_its_own_that_grows_follows_and_fits(self):
        self.page.start()
        self.page.to_menu('y')
        self.page.press('F1')
        self.page.wait_for(lambda: self.browser.eval('window.numino.printed().length') > 0, 'printing')
        self.page.frame()
        # What is printed later is added to the page shown, which stays.
        self.browser.eval('(window.firstLines = document.querySelector("#paper-pages .page").firstChild, true)')
        for _ in range(4):
            self.page.press('F5', 'F2')
        self.page.quiet(600)
        self.page.frame()
        self.assertTrue(self.browser.eval('window.firstLines.isConnected'), 'the paper was built anew')
        paper = self.paper()
        self.assertGreater(paper['bottom'], 0, 'the paper does not fill its view')
        self.assertGreaterEqual(paper['top'], paper['bottom'] - 8, 'the paper does not follow')
        self.assertEqual([paper['cut'], paper['fits80']], [0, True], 'a line runs off the paper once it scrolls')
        # Scrolled back, the reader stays where they are while more is printed; Latest follows again.
        self.browser.eval('(document.getElementById("paper-pages").scrollTop = 0, true)')
        self.page.frame()
        self.page.press('F1')
        self.page.quiet(400)
        self.page.frame()
        self.assertEqual(self.paper()['top'], 0)
        self.browser.click('paper-down')
        self.page.frame()
        down = self.paper()['top']
        self.assertGreater(down, 0)
        self.browser.click('paper-up')
        self.page.frame()
        self.assertLess(self.paper()['top'], down)
        self.browser.click('paper-latest')
        self.page.frame()
        paper = self.paper()
        self.assertGreaterEqual(paper['top'], paper['bottom'] - 8)
        # Its 80 columns fit, the type scaled to the width, on a phone and a laptop.
        try:
            for width, height, ratio in [(390, 844, 3), (320, 568, 2), (1366, 768, 1)]:
                with self.subTest(space=(width, height)):
                    self.browser.emulate(width, height, ratio)
                    time.sleep(0.3)
                    paper = self.paper()
                    self.assertEqual([paper['cut'], paper['fits80']], [0, True], 'a line runs off the paper')
                    self.assertLess(paper['type'], 15.01)
        finally:
            self.browser.emulate(None, None, None)
        first = self.browser.eval('window.numino.printed()')
        self.browser.click('screen')  # the keys go to the screen again
        self.page.press('F6')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        self.browser.click('run-again')
        self.page.until(20, 26, 'PRESS ANY KEY')
        self.page.to_menu('y')
        self.page.press('F3', 'F6')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        self.page.frame()
        second = self.browser.eval('window.numino.printed()')
        self.assertEqual(self.browser.eval('window.numino.printed(0)'), first + '\f\r\n')
        self.assertRegex(second, r'^\r\nYOUR DAILY 3 PICK IS: \d{3} \r\n\r\n\f\r\n$')
        sheets = self.paper()['sheets']
        self.assertEqual([heading for heading, _ in sheets], ['Run of 2026-12-22 12:00:00'] * 2)
        self.assertEqual([line for line in sheets[1][1][0].split('\n') if line.strip()],
                         [line for line in second.replace('\f', '').split('\r\n') if line.strip()])
        self.assertEqual(self.downloaded('paper-download'), second.encode('latin-1'))
        self.assertEqual(self.downloaded('paper-download-all'), (first + '\f\r\n' + second).encode('latin-1'))

    def test_full_screen_asks_for_the_keyboard_lock_where_there_is_one(self):
        self.page.start()
        self.browser.eval('''(() => {
            window.lockAsked = false;
            if (navigator.keyboard && navigator.keyboard.lock) {
              const lock = navigator.keyboard.lock.bind(navigator.keyboard);
              navigator.keyboard.lock = (...keys) => { window.lockAsked = true; return lock(...keys); };
            }
            return true; })()''')
        self.browser.click('full-screen')
        self.page.wait_for(lambda: self.browser.eval('document.fullscreenElement !== null'), 'full screen')
        self.assertEqual(self.browser.eval('window.lockAsked'),
                         self.browser.eval('!!(navigator.keyboard && navigator.keyboard.lock)'))
        time.sleep(0.3)
        got = self.screen_space()  # the screen takes the whole screen's space
        self.assertGreaterEqual(max(got['width'] / got['spaceWidth'], got['height'] / got['spaceHeight']),
                                0.85, got)
        self.page.press('x')  # the keys still reach the program
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.browser.click('full-screen')
        self.page.wait_for(lambda: self.browser.eval('document.fullscreenElement === null'), 'full screen left')

    def test_lone_modifiers_leave_the_title_waiting(self):
        self.page.start()
        for name in ['Shift', 'Ctrl', 'Alt', 'RightShift', 'RightCtrl', 'RightAlt']:
            self.browser.keys([('down', KEY[name]), ('pause', 50), ('up', KEY[name])])
        time.sleep(0.6)
        self.assertTrue(self.page.row(20).startswith(' ' * 25 + 'PRESS ANY KEY TO CONTINUE'))
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')

    def test_the_browser_keeps_none_of_the_programs_keys(self):
        self.page.start()
        self.page.to_menu()
        self.browser.eval('''(() => {
            window.stillThisPage = true;
            window.seenKeys = [];
            window.addEventListener('keydown', (e) => window.seenKeys.push([e.code, e.defaultPrevented]));
            return true; })()''')
        self.page.press('F1', 'F3', 'F5', 'Ctrl+P', 'Ctrl+P', 'Ctrl+S', ' ', 'F6')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        self.assertTrue(self.browser.eval('window.stillThisPage === true'), 'the page was reloaded')
        seen = self.browser.eval('window.seenKeys')
        for code in ['F1', 'F3', 'F5', 'F6', 'KeyP', 'KeyS', 'ControlLeft']:
            self.assertIn([code, True], seen)
        self.assertNotIn(False, [prevented for _, prevented in seen], seen)

    def test_characters_of_other_layouts_arrive_as_the_pc_characters(self):
        self.page.start()
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.page.press('\u00e9', '\u00df', '\u00a3', '\u00f1', 'A')
        self.page.until(14, 61, 'A')
        self.assertEqual([c for c, _ in self.page.cells()[13][56:61]], [0x82, 0xE1, 0x9C, 0xA4, 0x41])

    def test_the_paper_shows_pages_and_downloads_exactly_the_printed_bytes(self):
        self.page.start()
        self.page.to_menu('y')
        self.page.press('F1', 'F3')
        self.page.wait_for(lambda: self.browser.eval('window.numino.printed().length') > 0, 'printing')
        self.page.press('F6')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        printed = self.browser.eval('window.numino.printed()')
        self.assertTrue(printed.endswith('\f\r\n'))
        time.sleep(0.2)
        pages = self.browser.eval('[...document.querySelectorAll("#paper-pages .page")].map((p) => p.textContent)')
        self.assertEqual(len(pages), 1, pages)
        self.assertEqual([line for line in pages[0].split('\n') if line.strip()],
                         [line for line in printed.replace('\f', '').split('\r\n') if line.strip()])
        downloaded = self.browser.eval('''new Promise((resolve) => {
            URL.createObjectURL = (blob) => {
              blob.arrayBuffer().then((b) => resolve(Array.from(new Uint8Array(b))));
              return 'blob:null/none';
            };
            HTMLAnchorElement.prototype.click = () => {};
            document.getElementById('paper-download').click();
          })''')
        self.assertEqual(bytes(downloaded), printed.encode('latin-1'))
        if ARGS.browser == 'chromium':
            self.browser.emulate_print_media(True)
            shown = self.browser.eval('''['bar', 'screen-box', 'paper', 'paper-bar'].map(
                (id) => getComputedStyle(document.getElementById(id)).display !== 'none')''')
            self.browser.emulate_print_media(False)
            self.assertEqual(shown, [False, False, True, False], 'printed: only the paper')

    def test_a_printer_switched_off_ends_the_program_with_its_error(self):
        self.page.start()
        self.browser.eval('document.getElementById("printer-off").click()')
        self.page.to_menu('y')
        self.page.press('F1')
        self.page.wait_for(lambda: any(row_text(self.page.cells(), r).startswith(
            'Device unavailable in module NUMINO   at address ') for r in range(1, 26)),
            'the error report')
        self.page.until(22, 1, 'Hit any key to return to system')
        time.sleep(0.6)
        self.page.press('k')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        self.assertEqual(self.browser.eval('window.numino.printed()'), '')
        self.assertTrue(self.browser.eval('!document.getElementById("run-again").hidden'))
        self.browser.eval('document.getElementById("printer-off").click()')
        self.browser.eval('document.getElementById("run-again").click()')
        self.page.wait_for(lambda: self.page.row(20).startswith(' ' * 25 + 'PRESS ANY KEY'), 'a new run')
        self.assertFalse(self.browser.eval('window.numino.ended()'))

    def test_a_finger_scrolls_the_paper_back_and_it_stays_there(self):
        with open_browser('chromium', mobile=True) as phone:
            phone.preload(PRELOAD)
            page = Page(phone)
            page.start()
            page.to_menu('y')
            for _ in range(6):
                page.press('F5')
            page.quiet(600)
            paper = '''(() => { const p = document.getElementById('paper-pages');
                return [p.scrollTop, p.scrollHeight - p.clientHeight]; })()'''
            top, bottom = phone.eval(paper)
            self.assertGreater(bottom, 0, 'the paper does not fill its view')
            self.assertGreaterEqual(top, bottom - 8, 'the paper does not follow')
            x, y = phone.eval('''(() => { const p = document.getElementById('paper-pages');
                p.scrollIntoView({block: 'center'}); const r = p.getBoundingClientRect();
                return [r.x + r.width / 2, r.y + r.height / 2]; })()''')
            # A finger drawn down the paper: it scrolls back towards the top.
            phone.drag(x, y, 200)
            time.sleep(0.5)
            back = phone.eval(paper)[0]
            self.assertLess(back, top - 50, (top, bottom))
            phone.eval('(document.getElementById("screen").focus(), true)')
            page.press('F1')
            page.quiet(400)
            self.assertEqual(phone.eval(paper)[0], back, 'the paper jumped to the end')

    def test_a_phone_gets_the_on_screen_keys_and_its_own_keyboard(self):
        with open_browser('chromium', mobile=True) as phone:
            phone.preload(PRELOAD)
            page = Page(phone)
            page.start()
            self.assertTrue(phone.eval('!document.getElementById("touch-keys").hidden'))

            def tap(label):
                x, y = phone.eval('''(() => {
                    const b = [...document.querySelectorAll('#touch-keys button')]
                        .find((e) => e.textContent === %s);
                    const r = b.getBoundingClientRect();
                    return [r.x + r.width / 2, r.y + r.height / 2]; })()''' % json.dumps(label))
                phone.touch(x, y)
                time.sleep(0.1)
            tap('Enter')
            page.until(14, 1, 'WOULD YOU LIKE')
            # The system keyboard types into the page's text field.
            box = phone.eval('(() => { const r = document.getElementById("screen").getBoundingClientRect();'
                             ' return [r.x + r.width / 2, r.y + r.height / 2]; })()')
            phone.touch(*box)
            self.assertEqual(phone.eval('document.activeElement.id'), 'typing')
            phone.driver.execute_cdp_cmd('Input.insertText', {'text': 'n'})
            page.until(14, 57, 'n')
            tap('Enter')
            page.until(13, 1, ' PLEASE MAKE A SELECTION')
            tap('F1')
            page.wait_for(lambda: len(lotto_rows(page.cells())) == 1, 'a result')
            tap('Ctrl+S')
            tap('F3')
            time.sleep(0.5)
            self.assertFalse(any(row_text(page.cells(), r).startswith('YOUR DAILY 3') for r in range(1, 26)))
            tap('Esc')
            page.wait_for(lambda: any(row_text(page.cells(), r).startswith('YOUR DAILY 3')
                                      for r in range(1, 26)), 'Daily 3 after the pause')
            tap('F6')
            page.wait_for(lambda: phone.eval('window.numino.ended()'), 'the end')

    def test_a_paste_at_the_question_types_its_characters(self):
        self.browser.driver.execute_cdp_cmd('Browser.grantPermissions', {
            'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        self.page.start()
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.assertEqual(self.browser.eval(
            'navigator.clipboard.writeText("Y\\tes\\u00e9\\r\\n!").then(() => "written")'), 'written')
        self.browser.keys([('down', KEY['Ctrl']), ('down', 'v'), ('up', 'v'), ('up', KEY['Ctrl'])])
        # Control characters dropped, é as the PC's 130; nothing ends the line.
        self.page.wait_for(lambda: self.page.cells()[13][60][0] == ord('!'), 'the pasted text')
        self.assertEqual([c for c, _ in self.page.cells()[13][56:63]], [89, 101, 115, 130, 33, 32, 32])
        self.browser.keys([('down', KEY['Shift']), ('down', KEY['Ins']), ('up', KEY['Ins']),
                           ('up', KEY['Shift'])])
        self.page.wait_for(lambda: self.page.cells()[13][65][0] == ord('!'), 'the text pasted again')

    def test_loads_over_http_from_a_plain_static_host(self):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=os.path.dirname(ARGS.page))
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            self.page.start('http://127.0.0.1:%d/%s' % (server.server_port, os.path.basename(ARGS.page)))
            self.page.to_menu()
            self.page.press('F1')
            self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) == 1, 'a result')
            self.assertEqual(self.browser.eval('window.cspViolations'), [])
        finally:
            server.shutdown()
            server.server_close()

    def test_the_page_states_a_strict_policy_and_keeps_it(self):
        self.page.start()
        policy = self.browser.eval(
            'document.querySelector(\'meta[http-equiv="Content-Security-Policy"]\').content')
        directives = dict((d.strip().split(' ', 1) + [''])[:2] for d in policy.split(';'))
        self.assertEqual(directives['default-src'], "'none'")
        self.assertEqual(directives['connect-src'], "'none'")
        sources = directives['script-src'].split()
        self.assertIn("'wasm-unsafe-eval'", sources)
        self.assertTrue(all(s.startswith("'sha256-") or s == "'wasm-unsafe-eval'" for s in sources), sources)
        self.page.to_menu('y')
        self.page.press('F5', 'Ctrl+P', 'F3', 'F6')
        self.page.wait_for(lambda: self.browser.eval('window.numino.ended()'), 'the end')
        self.assertEqual(self.browser.eval('window.cspViolations'), [])


# Before the page's scripts: the program's instantiation held until the test lets it go,
# so that the test sees the page before the program runs however fast the machine.
HOLD_THE_PROGRAM = '''() => {
  const instantiate = WebAssembly.instantiate.bind(WebAssembly);
  const held = new Promise((go) => { window.releaseProgram = () => { go(); return true; }; });
  WebAssembly.instantiate = (...args) => held.then(() => instantiate(...args));
}'''


class TitleBeforeTheProgram(OneBrowser):
    """The page paints the program's first frame, which it carries, before the program
    runs; the keys pressed meanwhile reach the program once it does."""

    @classmethod
    def setUpClass(cls):
        cls.references = concurrent.futures.ThreadPoolExecutor(1).submit(terminal_references)
        super().setUpClass()
        cls.browser.preload(HOLD_THE_PROGRAM)

    def load_held(self):
        self.browser.load(ARGS.page_url)
        self.page.wait_for(lambda: self.browser.eval('window.numino.painted()'), 'the first paint')
        self.assertEqual(self.browser.eval('window.numino.presented()'), 0, 'the program ran while held')

    def reference(self, script, step):
        return self.references.result()[script][0][step]

    def test_the_title_is_painted_before_the_program_runs_and_is_the_programs_first_frame(self):
        carried_cells, carried_cursor = page_first_frame(ARGS.page)
        self.load_held()
        before = self.page.cells()
        self.assertEqual(before, carried_cells)
        self.assertEqual(self.browser.eval('window.numino.cursor()'), carried_cursor)
        title_cells, _ = self.reference('title', 0)
        diff = differences(title_cells, before)
        self.assertFalse(diff, 'the carried title against the terminal edition:\n' + '\n'.join(diff))
        self.browser.eval('window.releaseProgram()')
        self.page.wait_for(lambda: self.browser.eval('window.numino.presented()') > 0, 'the program\'s frame')
        # Now the cells are the program's own first frame: cell for cell the carried one.
        self.assertEqual(self.page.cells(), carried_cells)
        self.assertEqual(self.browser.eval('window.numino.cursor()'), carried_cursor)
        self.assertEqual(self.browser.eval('window.cspViolations'), [])

    def test_keys_pressed_before_the_program_runs_reach_it_in_order(self):
        cases = [
            # (what, keys before the program runs, the reference screen: script, step)
            ('a key at the title', ['x'], ('question_editing', 0), (14, 1, 'WOULD YOU LIKE')),
            ('the title, the answer and Enter', ['x', 'n', 'Enter'], ('each_game', 1),
             (13, 1, ' PLEASE MAKE A SELECTION')),
        ]
        for what, keys, (script, step), until in cases:
            with self.subTest(what):
                self.load_held()
                self.page.press(*keys)
                self.page.frame()
                self.assertEqual(self.browser.eval('window.numino.presented()'), 0)
                self.assertTrue(self.page.row(20).startswith(' ' * 25 + 'PRESS ANY KEY'))
                self.browser.eval('window.releaseProgram()')
                self.page.until(*until)
                self.page.quiet(300)
                want_cells, want_cursor = self.reference(script, step)
                diff = differences(want_cells, self.page.cells())
                self.assertFalse(diff, '\n'.join(diff))
                cursor = self.browser.eval('window.numino.cursor()')
                if want_cursor['visible'] or cursor['visible']:
                    self.assertEqual(cursor, want_cursor)


def page_arguments(*required):
    """A page test program's arguments: --browser, --page (a built page: its path made
    whole, its file URL as page_url) and the `required` ones; the rest are unittest's."""
    parser = argparse.ArgumentParser()
    parser.add_argument('--browser', choices=['chromium', 'firefox'], required=True)
    parser.add_argument('--page', required=True)
    for name in required:
        parser.add_argument(name, required=True)
    args, rest = parser.parse_known_args()
    args.page = os.path.abspath(args.page)
    if not os.path.exists(args.page):
        sys.exit('no page at %s: build it with tools/build-web.sh' % args.page)
    args.page_url = pathlib.Path(args.page).as_uri()
    return args, rest


def main():
    global ARGS
    ARGS, rest = page_arguments('--terminal-screens', '--pc-facts')
    if ARGS.browser != 'chromium':
        # Mobile emulation, touch input and clipboard permissions are Chromium's, and so
        # is full screen when headless; those tests run there.
        del BrowserEdition.test_a_phone_gets_the_on_screen_keys_and_its_own_keyboard
        del BrowserEdition.test_a_finger_scrolls_the_paper_back_and_it_stays_there
        # The clipboard is written through Chromium's permission command.
        del BrowserEdition.test_a_paste_at_the_question_types_its_characters
        # Headless Firefox refuses every full-screen request ("Fullscreen request denied").
        del BrowserEdition.test_full_screen_asks_for_the_keyboard_lock_where_there_is_one
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
