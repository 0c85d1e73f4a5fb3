#!/usr/bin/env python3
"""numino.exe in a real wine console, against the terminal edition.

    windows_test.py --numino build/windows/numino.exe \
        --driver build/windows/tests/numino_console_driver.exe \
        --terminal-screens build/test/tests/numino_terminal_screens \
        --linux-numino build/test/numino --prefix build/windows/wine-e2e

Each run starts numino.exe in a console of its own (wine's window backend, on an Xvfb
display of this run) through the console driver, which types key records with the PC's
scan codes and reads back the console's cells and attributes. Every key script of the
browser tests' key_scripts.json runs here and in the terminal edition (a pty read by
libvterm), both with the clock at noon, and each step's 25x80 cells, the cursor, the
printed bytes and the exit status must be the same. Then the keys a terminal cannot send,
the console given back as found, and a run with piped keys and output.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import json
import re
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / 'browser'))
import browser_test  # noqa: E402  (the key scripts and the terminal edition's screens)

ARGS = None
NOON = {
    'LD_PRELOAD': '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1',
    'FAKETIME': '2026-12-22 12:00:00',
    'FAKETIME_DONT_FAKE_MONOTONIC': '1',
    # Wine checks its prefix by the files' times: those stay real.
    'NO_FAKE_STAT': '1',
}

# Key records: virtual key, scan code, character, control key state, for the US layout.
SHIFT, LEFT_CTRL, ENHANCED = 0x10, 0x08, 0x100
VK_SHIFT, VK_CONTROL = 0x10, 0x11
LETTER_SCANS = dict(zip('qwertyuiop', range(0x10, 0x1a)))
LETTER_SCANS.update(zip('asdfghjkl', range(0x1e, 0x27)))
LETTER_SCANS.update(zip('zxcvbnm', range(0x2c, 0x33)))
NAMED = {
    'Enter': (0x0d, 0x1c, 13, 0), 'Esc': (0x1b, 0x01, 27, 0), 'Backspace': (0x08, 0x0e, 8, 0),
    'Tab': (0x09, 0x0f, 9, 0), ' ': (0x20, 0x39, 32, 0), ',': (0xbc, 0x33, 44, 0),
    'Left': (0x25, 0x4b, 0, ENHANCED), 'Right': (0x27, 0x4d, 0, ENHANCED),
    'Home': (0x24, 0x47, 0, ENHANCED), 'End': (0x23, 0x4f, 0, ENHANCED),
    'Ins': (0x2d, 0x52, 0, ENHANCED), 'Del': (0x2e, 0x53, 0, ENHANCED),
    'Pause': (0x13, 0x45, 0, 0),
}
NAMED.update({'F%d' % n: (0x6f + n, 0x3a + n, 0, 0) for n in range(1, 11)})
# The hot keys the scripts name by their terminal stand-ins are the PC's own keys here.
HOT_KEYS = {'Ctrl+P': (0x2c, 0x37, 0, ENHANCED), 'Ctrl+S': (0x90, 0x45, 0, ENHANCED),
            # wine's Ctrl+Break record (Windows raises the control event)
            'Ctrl+Break': (0x03, 0x45, 0, 0)}


def records(name):
    """The records a keyboard gives for one key of a script, modifiers included."""
    if name in HOT_KEYS or name.startswith('Ctrl+'):
        vk, scan, ch, state = HOT_KEYS.get(name) or (
            ord(name[5].upper()), LETTER_SCANS[name[5].lower()], ord(name[5].upper()) & 0x1f, 0)
        state |= LEFT_CTRL
        return [(VK_CONTROL, 0x1d, 0, LEFT_CTRL, 1), (vk, scan, ch, state, 1),
                (vk, scan, ch, state, 0), (VK_CONTROL, 0x1d, 0, 0, 0)]
    if name in NAMED:
        vk, scan, ch, state = NAMED[name]
        return [(vk, scan, ch, state, 1), (vk, scan, ch, state, 0)]
    if name.isalpha() and name.isupper():
        vk, scan = ord(name), LETTER_SCANS[name.lower()]
        return [(VK_SHIFT, 0x2a, 0, SHIFT, 1), (vk, scan, ord(name), SHIFT, 1),
                (vk, scan, ord(name), SHIFT, 0), (VK_SHIFT, 0x2a, 0, 0, 0)]
    vk, scan = ord(name.upper()), LETTER_SCANS[name]
    return [(vk, scan, ord(name), 0, 1), (vk, scan, ord(name), 0, 0)]


def wine_path(path):
    return 'Z:' + str(path).replace('/', '\\')


class Console:
    """numino.exe in a wine console of its own, through the console driver."""

    def __init__(self, env=None, program_arguments=()):
        self.printed = pathlib.Path(ARGS.work) / ('printed-%d.bin' % id(self))
        full = dict(os.environ, **NOON, NUMINO_PRINTER=wine_path(self.printed))
        for name, value in (env or {}).items():
            if value is None:
                full.pop(name, None)
            else:
                full[name] = value
        self.driver = subprocess.Popen(['wine', ARGS.driver, ARGS.numino, *program_arguments], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True, env=full)
        self.check(self.read())
        if not program_arguments:
            # Keys typed before the program has the console are wine's console's (its
            # line editing takes them), not the program's.
            self.until(20, 26, 'PRESS ANY KEY TO CONTINUE')

    def read(self):
        line = self.driver.stdout.readline()
        if not line:
            raise AssertionError('the console driver ended')
        return json.loads(line)

    @staticmethod
    def check(answer):
        if 'error' in answer:
            raise AssertionError(answer['error'])
        return answer

    def ask(self, line):
        self.driver.stdin.write(line + '\n')
        self.driver.stdin.flush()
        return self.check(self.read())

    def press(self, *names):
        for name in names:
            for vk, scan, ch, state, down in records(name):
                self.ask('key %d %d %d %d %d' % (vk, scan, ch, state, down))
            self.ask('quiet 30')

    def until(self, row, col, text):
        self.ask('until %d %d %s' % (row, col, text))

    def snap(self):
        return self.ask('snap')

    def rows(self):
        return [browser_test.row_text(self.snap()['cells'], r) for r in range(1, 26)]

    def printed_bytes(self):
        return self.printed.read_bytes() if self.printed.exists() else b''

    def close(self):
        self.driver.stdin.close()
        self.driver.wait(timeout=30)
        self.driver.stdout.close()


def run_script(script, env=None):
    console = Console(env)
    try:
        snaps = []
        for step in script['steps']:
            console.press(*step.get('keys', []))
            if 'until' in step:
                console.until(*step['until'])
            console.ask('quiet %d' % step.get('settle', 150))
            snap = console.snap()
            snaps.append((snap['cells'], snap['cursor']))
        status = console.ask('exit')['exit'] if script.get('ends') else None
        return snaps, console.printed_bytes(), status
    finally:
        console.close()


def lotto_rows(rows):
    return [row for row in rows if re.match(r'YOUR LOTTO 47 PICKS ARE: (\d\d ){6}', row)]


def to_menu(console):
    console.press('x')
    console.until(14, 1, 'WOULD YOU LIKE')
    console.press('n', 'Enter')
    console.until(13, 1, ' PLEASE MAKE A SELECTION')


class PrivateSpooler:
    """The end-to-end tests' private print scheduler, with its raw queue "office"."""

    def __enter__(self):
        self.tool = subprocess.Popen([ARGS.spooler_fixture], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.env = self.answer()['env']
        return self

    def answer(self):
        answer = json.loads(self.tool.stdout.readline())
        if 'error' in answer:
            raise AssertionError(answer['error'])
        return answer

    def jobs(self, count):
        self.tool.stdin.write('jobs %d\n' % count)
        self.tool.stdin.flush()
        return [bytes(job) for job in self.answer()['jobs']]

    def __exit__(self, *error):
        self.tool.stdin.close()
        self.tool.wait(timeout=30)
        self.tool.stdout.close()


class WindowsEdition(unittest.TestCase):
    def test_key_scripts_give_the_terminal_editions_screens_and_printed_bytes(self):
        references = browser_test.terminal_references()
        for script in browser_test.SCRIPTS:
            with self.subTest(script=script['name']):
                snaps, printed, status = run_script(script)
                want_snaps, want_printed, want_status = references[script['name']]
                self.assertEqual(len(snaps), len(want_snaps))
                for i, ((cells, cursor), (want_cells, want_cursor)) in enumerate(zip(snaps, want_snaps)):
                    diff = browser_test.differences(want_cells, cells)
                    self.assertFalse(diff, 'step %d of %s:\n%s' % (i + 1, script['name'], '\n'.join(diff)))
                    if want_cursor['visible'] or cursor['visible']:
                        self.assertEqual({k: cursor[k] for k in want_cursor}, want_cursor,
                                         'the cursor at step %d' % (i + 1))
                self.assertEqual(printed, want_printed, 'the printed bytes')
                self.assertEqual(status, want_status)

    def test_ctrl_break_and_ctrl_c_are_keys_from_records_and_control_events_alike(self):
        # The record wine's window backend gives for Ctrl+Break, Ctrl+C's record, and the
        # console's Ctrl+C event (sent to the program as another program would): each is
        # one key, at the question *Break*, never an end without it. (wine refuses to send
        # the Ctrl+Break event, GenerateConsoleCtrlEvent failing with an invalid handle:
        # the handler takes it the same way as Ctrl+C's.)
        ways = [('Ctrl+Break record', lambda c: c.press('Ctrl+Break')),
                ('Ctrl+C record', lambda c: c.press('Ctrl+C')),
                ('Ctrl+C event', lambda c: c.ask('control C'))]
        for name, send in ways:
            with self.subTest(way=name):
                console = Console()
                try:
                    console.press('x')
                    console.until(14, 1, 'WOULD YOU LIKE')
                    console.press('a', 'b')
                    send(console)
                    console.until(14, 57, 'ab*Break*')
                    console.until(15, 1, 'Hit any key to return to system')
                    # One key, not two: the program still waits for the key that ends it.
                    console.ask('quiet 800')
                    self.assertEqual(console.rows()[14].rstrip(), 'Hit any key to return to system')
                    console.press('k')
                    self.assertEqual(console.ask('exit')['exit'], 0)
                finally:
                    console.close()
        # At the menu neither ends the program: F1 is still answered.
        console = Console()
        try:
            to_menu(console)
            console.press('Ctrl+Break', 'Ctrl+C')
            console.ask('control C')
            console.press('F1')
            console.until(17, 1, 'YOUR LOTTO 47 PICKS ARE:')
        finally:
            console.close()

    def test_a_held_f1_gives_result_after_result(self):
        console = Console()
        try:
            to_menu(console)
            vk, scan, ch, state = NAMED['F1']
            for _ in range(12):  # a held key repeats its press, then is let go once
                console.ask('key %d %d %d %d 1' % (vk, scan, ch, state))
                console.ask('quiet 60')
            console.ask('key %d %d %d %d 0' % (vk, scan, ch, state))
            console.ask('quiet 500')
            rows = lotto_rows(console.rows())
            self.assertGreaterEqual(len(rows), 3, rows)
            self.assertGreater(len(set(rows)), 1, rows)
        finally:
            console.close()

    def test_pause_keys_hold_the_program_until_another_key(self):
        for name in ('Pause', 'Ctrl+S', 'Ctrl+NumLock (as Windows reports it)'):
            with self.subTest(key=name):
                console = Console()
                try:
                    to_menu(console)
                    if name.startswith('Ctrl+NumLock'):
                        console.ask('key %d %d 0 %d 1' % (0x13, 0x45, LEFT_CTRL))
                        console.ask('key %d %d 0 %d 0' % (0x13, 0x45, LEFT_CTRL))
                    else:
                        console.press(name)
                    console.press('F1')
                    console.ask('quiet 600')
                    self.assertEqual(lotto_rows(console.rows()), [], 'F1 ran during the pause')
                    console.press(' ')
                    console.until(17, 1, 'YOUR LOTTO 47 PICKS ARE:')
                finally:
                    console.close()

    def test_lone_modifiers_leave_the_title_waiting(self):
        console = Console()
        try:
            # Shift, Ctrl, Alt, Caps Lock, Num Lock; each right modifier after the left
            # press wine sends before it (Windows sends none).
            for vk, scan, state in ((VK_SHIFT, 0x2a, SHIFT), (VK_SHIFT, 0x2a, SHIFT),
                                    (VK_SHIFT, 0x36, SHIFT), (VK_CONTROL, 0x1d, LEFT_CTRL),
                                    (VK_CONTROL, 0x1d, LEFT_CTRL),
                                    (VK_CONTROL, 0x1d, 0x04 | ENHANCED), (0x12, 0x38, 0x02),
                                    (0x12, 0x38, 0x02), (0x12, 0x38, 0x01 | ENHANCED),
                                    (0x14, 0x3a, 0x80), (0x90, 0x45, ENHANCED | 0x20)):
                console.ask('key %d %d 0 %d 1' % (vk, scan, state))
                console.ask('key %d %d 0 0 0' % (vk, scan))
            console.ask('quiet 400')
            self.assertEqual(console.rows()[19].strip(), 'PRESS ANY KEY TO CONTINUE')
        finally:
            console.close()

    def test_the_console_is_given_back_as_found_with_the_last_screen_in_view(self):
        # A console as wine makes it, which --version only writes a line into.
        fresh = Console(program_arguments=['--version'])
        try:
            fresh.ask('exit')
            found = fresh.ask('console')
        finally:
            fresh.close()
        console = Console()
        try:
            taken = console.ask('console')
            self.assertEqual((taken['width'], taken['height']), (80, 25))
            self.assertEqual(taken['window'], [0, 0, 79, 24])
            to_menu(console)
            console.press('F6')
            self.assertEqual(console.ask('exit')['exit'], 0)
            given_back = console.ask('console')
            rows = console.rows()
        finally:
            console.close()
        for field in ('input_mode', 'output_mode', 'width', 'height', 'attributes', 'colours',
                      'cursor_size', 'cursor_visible', 'code_page', 'input_code_page'):
            self.assertEqual(given_back[field], found[field], field)
        # The window as wide and high as found, showing the farewell at the top.
        self.assertEqual(given_back['window'][2] - given_back['window'][0],
                         found['window'][2] - found['window'][0])
        self.assertEqual(given_back['window'][3] - given_back['window'][1],
                         found['window'][3] - found['window'][1])
        self.assertEqual(given_back['window'][1], 0)
        self.assertIn('RAYMOND J. HOLLOWAY', '\n'.join(rows))

    def test_piped_keys_give_the_linux_programs_plain_stream(self):
        keys = b' n\r\x1bOP\x1b[17~'
        env = dict(os.environ, **NOON)
        windows = subprocess.run(['wine', ARGS.numino], input=keys, capture_output=True,
                                 env=env, timeout=60)
        linux = subprocess.run([ARGS.linux_numino], input=keys, capture_output=True, env=env,
                               timeout=60)
        self.assertEqual((windows.returncode, windows.stderr), (0, b''))
        self.assertIn(b'YOUR LOTTO 47 PICKS ARE:', windows.stdout)
        self.assertEqual(windows.stdout, linux.stdout)

    def test_a_printer_that_fails_is_reported_below_the_result_with_the_linux_texts(self):
        # (A port that never answers is not among them: wine opens files in its server, so
        # a port linked to a FIFO nobody reads stops every program of the prefix.)
        cases = [
            ('no such Windows printer', {'NUMINO_PRINTER': 'No Such Printer'}, 'Device unavailable'),
            ('a port with nothing behind it', {'NUMINO_PRINTER': 'LPT8'}, 'Device unavailable'),
            ('a file on a full disk', {'NUMINO_PRINTER': wine_path('/dev/full')}, 'Out of paper'),
        ]
        for name, env, message in cases:
            with self.subTest(printer=name):
                console = Console(env)
                try:
                    console.press('x')
                    console.until(14, 1, 'WOULD YOU LIKE')
                    console.press('Y', 'Enter')
                    console.until(13, 1, ' PLEASE MAKE A SELECTION')
                    console.press('F1')
                    console.until(22, 1, 'Hit any key to return to system')
                    rows = console.rows()
                    self.assertRegex(rows[16], r'^YOUR LOTTO 47 PICKS ARE: (\d\d ){6}')
                    self.assertRegex(rows[19], '^%s in module NUMINO   at address '
                                               '[0-9A-F]{4}:[0-9A-F]{4} *$' % message)
                    console.ask('quiet 800')
                    console.press('k')
                    self.assertEqual(console.ask('exit')['exit'], 0)
                finally:
                    console.close()

    def test_a_windows_printer_gets_one_raw_job_with_the_printed_bytes(self):
        script = next(s for s in browser_test.SCRIPTS if s['name'] == 'printing')
        _, want_printed, _ = browser_test.terminal_references()[script['name']]
        with PrivateSpooler() as spooler:
            # By its name, then as the default printer (wine's is the scheduler's default).
            for number, printer in enumerate(['office', None], 1):
                with self.subTest(printer=printer):
                    _, printed, status = run_script(script, dict(spooler.env, NUMINO_PRINTER=printer))
                    self.assertEqual(status, 0)
                    self.assertEqual(printed, b'', 'nothing went to the file printer')
                    self.assertEqual(spooler.jobs(number)[-1], want_printed)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ('--numino', '--driver', '--terminal-screens', '--linux-numino', '--spooler-fixture',
                 '--prefix'):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    browser_test.ARGS = argparse.Namespace(terminal_screens=ARGS.terminal_screens)
    with tempfile.TemporaryDirectory(prefix='numino-windows-') as work:
        ARGS.work = work
        xvfb = start_xvfb()
        os.environ.update(WINEPREFIX=os.path.abspath(ARGS.prefix), WINEDEBUG='-all',
                          WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d',
                          DISPLAY=':%d' % xvfb.display)
        try:
            program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
        finally:
            # This run's wine server goes with its display.
            subprocess.run(['wineserver', '-k'], check=False)
            xvfb.terminate()
            xvfb.wait(timeout=10)
    sys.exit(0 if program.result.wasSuccessful() else 1)


def start_xvfb():
    """An X display of this run's own: Xvfb picks a free number and says which."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-nolisten', 'tcp',
                             '-screen', '0', '1280x1024x24'], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        xvfb.display = int(answer.readline())
    return xvfb


if __name__ == '__main__':
    main()
