#!/usr/bin/env python3
"""The browser edition at its edges, in a real browser: the PC key each key press with
modifiers becomes (against the terminal edition's decoder for the same key), every byte
value through the paper and its download, a clock with milliseconds (against the terminal
edition at the same moment), and the printer switched off in the middle of a run.

    page_edges_test.py --browser chromium|firefox --page build/web/page/numino.html \
        --terminal-keys build/test/tests/numino_terminal_keys --numino build/test/numino
"""
import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
from browser_test import OneBrowser, lotto_rows, row_text  # noqa: E402
from browsers import KEY  # noqa: E402

ARGS = None


# The clock at noon, and ?ms=N milliseconds after it.
PRELOAD = browser_test.PRELOAD.replace(
    'const noon = new Date(2026, 11, 22, 12, 0, 0, 0).getTime();',
    'const noon = new Date(2026, 11, 22, 12, 0, 0, 0).getTime()'
    ' + Number(new URLSearchParams(location.search).get("ms") || 0);')

# What a terminal speaking the kitty keyboard protocol reports for a key: its number.
KITTY_NUMBERS = dict(
    [('Key' + chr(c), ord(chr(c).lower())) for c in range(ord('A'), ord('Z') + 1)] +
    [('Digit%d' % d, ord(str(d))) for d in range(10)] +
    [('Minus', 45), ('Equal', 61), ('BracketLeft', 91), ('BracketRight', 93),
     ('Backslash', 92), ('Semicolon', 59), ('Quote', 39), ('Backquote', 96), ('Comma', 44),
     ('Period', 46), ('Slash', 47), ('Space', 32), ('Enter', 13), ('NumpadEnter', 57414),
     ('Backspace', 127), ('Tab', 9), ('Escape', 27)])
# The WebDriver value that presses each of them on a US layout.
WEBDRIVER_VALUES = dict(
    [('Key' + chr(c), chr(c).lower()) for c in range(ord('A'), ord('Z') + 1)] +
    [('Digit%d' % d, str(d)) for d in range(10)] +
    [('Minus', '-'), ('Equal', '='), ('BracketLeft', '['), ('BracketRight', ']'),
     ('Backslash', '\\'), ('Semicolon', ';'), ('Quote', "'"), ('Backquote', '`'),
     ('Comma', ','), ('Period', '.'), ('Slash', '/'), ('Space', ' '),
     ('Enter', '\ue007'), ('Backspace', KEY['Backspace']), ('Tab', KEY['Tab']),
     ('Escape', KEY['Esc'])])
MODIFIER_SETS = [(), ('Shift',), ('Ctrl',), ('Alt',), ('Ctrl', 'Shift'), ('Ctrl', 'Alt')]
SHIFT, CTRL, ALT = 1, 2, 4
# Keys the page gives up on purpose: Ctrl+V pastes, as everywhere in the browser.
GIVEN_UP = {('KeyV', CTRL), ('KeyV', CTRL | SHIFT)}

# Every press the page hands to the program ([make, extended, character, shift, ctrl,
# alt]), beside the browser's key event it came from; the program itself gets none of
# them, so these keys change nothing.
RECORD_KEYS = '''(() => {
    window.keyLog = [];
    window.addEventListener('keydown', (e) => {
      if (e.repeat) return;
      window.keyLog.push({code: e.code, mods: (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) |
                          (e.altKey ? 4 : 0), sent: []});
    }, true);
    Module._numino_key = (make, extended, ch, mods, action) => {
      const last = window.keyLog[window.keyLog.length - 1];
      if (action === 0 && last) last.sent.push([make, extended, ch, mods & 1, (mods >> 1) & 1,
                                                (mods >> 2) & 1]);
    };
    return true; })()'''


def as_the_program_sees(keys):
    """For each key (a terminal's bytes, or a PC key event the page made), what the
    terminal edition makes of it: [character, BIOS scan, hot key] per press."""
    lines = ['bytes ' + k.hex() if isinstance(k, bytes) else 'event ' + ' '.join(map(str, k))
             for k in keys]
    answer = subprocess.run([ARGS.terminal_keys], input=''.join(line + '\n' for line in lines),
                            capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in answer.splitlines()]


def kitty_bytes(code, mods):
    return ('\x1b[%d;%du' % (KITTY_NUMBERS[code], 1 + (mods & SHIFT) + (2 if mods & ALT else 0) +
                             (4 if mods & CTRL else 0))).encode()


def terminal_first_lotto(clock):
    """The terminal edition's first Lotto result with its clock held at `clock`."""
    env = dict(os.environ, TZ='UTC', FAKETIME=clock, FAKETIME_DONT_FAKE_MONOTONIC='1',
               LD_PRELOAD='/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1',
               NUMINO_PRINTER='/nonexistent')
    out = subprocess.run([ARGS.numino], input=b' n\r\x1bOP\x1b[17~', env=env,
                         capture_output=True, timeout=30).stdout.decode('latin-1')
    found = re.search(r'YOUR LOTTO 47 PICKS ARE: (\d\d ){6}', out)
    if not found:
        raise AssertionError('no Lotto result from the terminal edition: %r' % out[-400:])
    return found.group(0)


def downloaded(browser):
    return browser.eval('''new Promise((resolve) => {
        URL.createObjectURL = (blob) => {
          blob.arrayBuffer().then((b) => resolve(Array.from(new Uint8Array(b))));
          return 'blob:null/none';
        };
        HTMLAnchorElement.prototype.click = () => {};
        document.getElementById('paper-download').click();
      })''')


class PageEdges(OneBrowser):
    preload = PRELOAD

    @classmethod
    def setUpClass(cls):
        browser_test.ARGS = ARGS
        super().setUpClass()

    def test_each_key_with_modifiers_is_the_terminal_editions_pc_key(self):
        self.page.start()
        self.page.to_menu()
        self.assertTrue(self.browser.eval(RECORD_KEYS))
        # The page's own table of the keys it knows (KeyboardEvent.code -> PC make code).
        page_keys = browser_test.page_facts(ARGS.page)['keys']
        cases = [code for code in page_keys if code in WEBDRIVER_VALUES]
        self.assertEqual(len(cases), len(WEBDRIVER_VALUES), 'a key of the table is not the page\'s')
        actions = []
        for mods in MODIFIER_SETS:
            for code in cases:
                held = [KEY[m] for m in mods]
                actions += [('down', m) for m in held] + [('down', WEBDRIVER_VALUES[code]),
                                                          ('up', WEBDRIVER_VALUES[code])]
                actions += [('up', m) for m in reversed(held)]
        self.browser.keys(actions)
        log = [entry for entry in self.browser.eval('window.keyLog')
               if entry['code'] in KITTY_NUMBERS]
        self.assertEqual(len(log), len(cases) * len(MODIFIER_SETS), 'keys the browser never gave')
        # Each key the page sent, and the same key from a terminal, as the program sees them.
        sent = [event for entry in log for event in entry['sent']]
        seen = iter(as_the_program_sees(sent))
        page = [[next(seen)[0] for _ in entry['sent']] for entry in log]
        terminal = as_the_program_sees([kitty_bytes(e['code'], e['mods']) for e in log])
        wrong = []
        for entry, got, reference in zip(log, page, terminal):
            want = [] if (entry['code'], entry['mods']) in GIVEN_UP else reference
            if got != want:
                wrong.append('%s mods %d: page %s %s, terminal %s' % (
                    entry['code'], entry['mods'], entry['sent'], got, want))
        self.assertEqual(wrong, [], '\n'.join(wrong))

    def test_bytes_of_128_and_above_reach_the_paper_and_the_download_unchanged(self):
        # The printer echo on (Ctrl+PrtSc's stand-in, which also ends the title's wait):
        # the answer typed at the question is printed when Enter ends it.
        high = bytes(range(128, 256))
        self.page.start()
        self.page.press('Ctrl+P')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.page.press(*high.decode('cp437'))
        self.page.press('Enter')
        self.page.until(13, 1, ' PLEASE MAKE A SELECTION')
        self.page.quiet(200)
        printed = self.browser.eval('window.numino.printed()').encode('latin-1')
        # The echo breaks the long answer into screen rows.
        self.assertIn(high, printed.replace(b'\r\n', b''))
        self.assertEqual(bytes(downloaded(self.browser)), printed)
        self.page.wait_for(lambda: high.decode('cp437') in ''.join(self.browser.eval(
            '[...document.querySelectorAll("#paper-pages .page")].map((p) => p.textContent)'))
            .replace('\n', ''),
            'the characters of 128 to 255 on the paper as the PC prints them')

    def test_the_clock_gives_its_milliseconds_to_the_seed(self):
        for ms, clock in [(0, '2026-12-22 12:00:00'), (500, '2026-12-22 12:00:00.50'),
                          (770, '2026-12-22 12:00:00.77')]:
            with self.subTest(clock=clock):
                self.page.start(ARGS.page_url + '?ms=%d' % ms)
                self.page.to_menu()
                self.page.press('F1')
                self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) == 1, 'a result')
                self.assertEqual(lotto_rows(self.page.cells())[0].rstrip() + ' ',
                                 terminal_first_lotto(clock))

    def test_a_printer_switched_off_mid_run_is_a_device_timeout(self):
        self.page.start()
        self.page.to_menu('y')
        self.page.press('F1')
        self.page.wait_for(lambda: self.browser.eval('window.numino.printed().length') > 0, 'printing')
        self.page.quiet(200)
        first = self.browser.eval('window.numino.printed()')
        self.assertRegex(first, r'^\r\nYOUR LOTTO 47 PICKS ARE: (\d\d ){6}\r\n\r\n$')
        self.browser.eval('document.getElementById("printer-off").click()')
        self.page.press('F3')
        self.page.wait_for(lambda: any(row_text(self.page.cells(), r).startswith(
            'Device timeout in module NUMINO   at address ') for r in range(1, 26)),
            'the error report')
        self.assertEqual(self.browser.eval('window.numino.printed()'), first)
        self.browser.eval('document.getElementById("printer-off").click()')


def main():
    global ARGS
    ARGS, rest = browser_test.page_arguments('--terminal-keys', '--numino')
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
