#!/usr/bin/env python3
"""The page around the screen in a real browser: keys that name no physical key, the
way to the controls and out of the screen, what keeps a run from being lost, the status
line and the help, what assistive technology is told, touch, and axe-core's check.

    page_test.py --browser chromium|firefox --page build/web/page/numino.html \
        --axe build/browser-npm/node_modules/axe-core/axe.min.js
"""
import json
import os
import pathlib
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
from browser_test import PRELOAD, OneBrowser, Page, lotto_rows  # noqa: E402
from browsers import KEY, open_browser  # noqa: E402

ARGS = None

# Every key the page hands the program: (make, extended, character, modifiers, action).
RECORD_KEYS = '''(() => {
  window.sentKeys = [];
  // The export rebinds itself on its first call: keep the recorder in front of it.
  let real = Module._numino_key;
  const recorder = (...key) => { window.sentKeys.push(key); return real(...key); };
  Object.defineProperty(Module, '_numino_key', {configurable: true, get: () => recorder,
                                                set: (f) => { real = f; }});
  return true; })()'''

# Whether the page stopped each key event, seen after the page's own handlers.
RECORD_PREVENTED = '''(() => {
  window.seenKeys = [];
  window.addEventListener('keydown', (e) => window.seenKeys.push([e.key, e.defaultPrevented]));
  return true; })()'''

# Every line the live region announces from now on.
RECORD_NEWS = '''(() => {
  window.numinoNews = [];
  new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach(
    (n) => window.numinoNews.push(n.textContent)))).observe(
    document.getElementById('screen-news'), {childList: true});
  return true; })()'''

SHIFT, CTRL = 1, 2
PRESS, RELEASE = 0, 2

# Keys whose event names no physical key: (key, location, modifiers, what the program gets).
CODELESS_KEYS = [
    ('F1', 0, 0, [0x3B, 0, 0, 0, PRESS]),
    ('Pause', 0, 0, [0xC5, 0, 0, 0, PRESS]),
    ('Cancel', 0, CTRL, [0xC5, 0, 0, CTRL, PRESS]),        # Ctrl+Break
    ('Enter', 0, 0, [0x1C, 0, 13, 0, PRESS]),
    ('Enter', 3, 0, [0x1C, 1, 13, 0, PRESS]),              # the keypad's Enter
    ('7', 3, 0, [0x47, 0, 55, 0, PRESS]),                  # keypad 7
    ('Home', 3, 0, [0x47, 0, 0, 0, PRESS]),                # keypad 7 without Num Lock
    ('Home', 0, 0, [0x47, 1, 0, 0, PRESS]),                # the separate Home
    ('n', 0, 0, [0x31, 0, 110, 0, PRESS]),
    ('N', 0, SHIFT, [0x31, 0, 78, SHIFT, PRESS]),
    ('!', 0, SHIFT, [0x02, 0, 33, SHIFT, PRESS]),
    ('Shift', 2, SHIFT, [0x36, 0, 0, SHIFT, PRESS]),       # the right Shift
    ('p', 0, CTRL, [0x37, 1, 0, CTRL, PRESS]),             # Ctrl+P: Ctrl+PrtSc
    ('\u00e9', 0, 0, [0, 0, 0x82, 0, PRESS]),              # no PC key: the character
]


def axe_violations(browser):
    """axe-core's findings on the page as it is now (its default rules, WCAG 2.1 AA among them)."""
    if not browser.eval('typeof window.axe === "object"'):
        browser.eval('(() => {\n%s\n;return true; })()' % pathlib.Path(ARGS.axe).read_text())
    return browser.eval('''axe.run(document).then((r) => r.violations.map(
        (v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))''')


class AroundTheScreen(OneBrowser):

    def eval(self, expression):
        return self.browser.eval(expression)

    def focused(self):
        return self.eval('document.activeElement.id || document.activeElement.tagName')

    def codeless_key(self, kind, key, location=0, modifiers=0):
        """A key event with an empty code: through Chromium's input pipeline; Firefox's
        WebDriver always names the key, so there the event is dispatched to the page."""
        if ARGS.browser == 'chromium':
            cdp = (2 if modifiers & CTRL else 0) | (8 if modifiers & SHIFT else 0)
            params = {'type': 'keyDown' if kind == 'down' else 'keyUp', 'key': key, 'code': '',
                      'location': location, 'isKeypad': location == 3, 'modifiers': cdp}
            if kind == 'down' and len(key) == 1 and not modifiers & CTRL:
                params['text'] = key
            self.browser.driver.execute_cdp_cmd('Input.dispatchKeyEvent', params)
            return
        self.eval('''(() => { const e = new KeyboardEvent(%s, {key: %s, code: '', location: %d,
              shiftKey: %s, ctrlKey: %s, bubbles: true, cancelable: true});
            (document.activeElement || document.body).dispatchEvent(e); return true; })()'''
                  % (json.dumps('keydown' if kind == 'down' else 'keyup'), json.dumps(key), location,
                     json.dumps(bool(modifiers & SHIFT)), json.dumps(bool(modifiers & CTRL))))

    def status(self):
        return self.eval('document.getElementById("status").textContent')

    def ended(self):
        return self.eval('window.numino.ended()')

    def axe_violations(self):
        return axe_violations(self.browser)

    # ------------------------------------------------------------------ keys

    def test_keys_without_a_code_are_taken_from_their_key(self):
        self.page.start()
        self.eval(RECORD_KEYS)
        self.eval(RECORD_PREVENTED)
        for key, location, modifiers, sent in CODELESS_KEYS:
            with self.subTest(key=key, location=location, modifiers=modifiers):
                self.eval('window.sentKeys = []')
                self.codeless_key('down', key, location, modifiers)
                self.codeless_key('up', key, location, modifiers)
                keys = self.eval('window.sentKeys')
                self.assertEqual(keys[0], sent)
                # The release is the same key, but for Pause, which sends none.
                if sent[0] == 0xC5:
                    self.assertEqual(len(keys), 1, keys)
                elif sent[0] != 0:
                    self.assertEqual(keys[-1], sent[:4] + [RELEASE])
        # A key the event cannot tell stays the browser's (the text field takes its input).
        self.eval('(window.sentKeys = [], window.seenKeys = [])')
        self.codeless_key('down', 'Unidentified')
        self.codeless_key('up', 'Unidentified')
        self.assertEqual(self.eval('window.sentKeys'), [])
        self.assertEqual(self.eval('window.seenKeys'), [['Unidentified', False]])

    def test_a_codeless_pause_holds_the_program_until_another_key(self):
        self.page.start()
        self.page.to_menu()
        self.codeless_key('down', 'Pause')
        self.codeless_key('up', 'Pause')
        self.page.wait_for(lambda: self.status() == 'Paused: any key goes on', 'the pause')
        self.page.press('F1')
        time.sleep(0.8)
        self.assertEqual(lotto_rows(self.page.cells()), [], 'F1 ran during the pause')
        self.page.press(' ')
        self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) == 1, 'F1 after the pause')

    # ------------------------------------------------------------------ focus

    def test_tab_reaches_every_control_before_the_run_and_f12_leaves_the_screen(self):
        self.page.start()
        self.eval(RECORD_KEYS)
        visited = []
        for _ in range(8):
            self.page.press('Tab')
            visited.append(self.focused())
            if visited[-1] == 'screen':
                break
        self.assertEqual(visited, ['printer-off', 'show-keys', 'full-screen', 'show-help', 'screen'])
        if ARGS.browser == 'firefox':
            # Headless Firefox's window never has the focus: no :focus style applies and
            # Space works no switch there.
            self.page.press('x')
            self.page.until(14, 1, 'WOULD YOU LIKE')
            self.leave_by_f12()
            return
        # Each control, the screen too, shows where the focus is.
        for control in visited:
            with self.subTest(control=control):
                self.eval('document.getElementById(%s).focus()' % json.dumps(control))
                ring = self.eval('''(() => { const s = getComputedStyle(document.activeElement);
                    return [s.outlineStyle, parseFloat(s.outlineWidth)]; })()''')
                self.assertNotEqual(ring[0], 'none')
                self.assertGreaterEqual(ring[1], 2)
        self.assertEqual(self.eval('window.sentKeys'), [], 'Tab went to the program')
        # Space on the switch is the switch's, not a key of the program's.
        self.eval('document.getElementById("printer-off").focus()')
        self.page.press(' ')
        self.assertTrue(self.eval('document.getElementById("printer-off").checked'))
        self.assertEqual(self.eval('window.sentKeys'), [])
        self.page.press('Tab', 'Tab', 'Tab', 'Tab', 'x')  # to the screen, then a key
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.leave_by_f12()

    def leave_by_f12(self):
        # Under way, Tab is the program's, and F12 (which the PC keyboard had not) leaves.
        self.page.press('Tab')
        self.assertEqual(self.focused(), 'screen')
        self.page.press('F12')
        self.assertEqual(self.focused(), 'screen-size')  # the control right under the screen
        self.page.press('n')
        time.sleep(0.3)
        self.assertEqual(self.page.row(14)[56:57], ' ', 'a key on a control reached the program')
        self.assertNotIn(0x58, [key[0] for key in self.eval('window.sentKeys')], 'F12 reached the program')
        # The hidden text field is never a stop on the way.
        self.assertEqual(self.eval('document.getElementById("typing").tabIndex'), -1)

    def test_f12_leaves_the_screen_forward_and_shift_f12_back(self):
        self.page.start()
        self.page.to_menu('y')
        self.page.press('F1')
        self.page.wait_for(lambda: self.eval('!document.getElementById("paper").hidden'), 'the paper')
        shift_f12 = [('down', KEY['Shift']), ('down', KEY['F12']), ('up', KEY['F12']), ('up', KEY['Shift'])]
        # To the next control after the screen (the size choice under it) and to the one before it.
        for keys, want in [(lambda: self.page.press('F12'), 'screen-size'),
                           (lambda: self.browser.keys(shift_f12), 'show-help')]:
            self.eval('document.getElementById("screen").focus()')
            keys()
            self.assertEqual(self.focused(), want)

    # ------------------------------------------------------------------ no run lost

    def test_leaving_asks_while_a_run_is_under_way_or_its_paper_is_not_kept(self):
        def asks():
            return self.eval('''(() => { const e = new Event('beforeunload', {cancelable: true});
                window.dispatchEvent(e); return e.defaultPrevented; })()''')
        self.page.start()
        self.assertFalse(asks(), 'the title, before any key')
        self.page.to_menu('y')
        self.assertTrue(asks(), 'a run under way')
        self.page.press('F1', 'F6')
        self.page.wait_for(self.ended, 'the end')
        self.assertTrue(asks(), 'the end, with paper not downloaded')
        self.eval('''(() => { URL.createObjectURL = () => 'blob:null/none';
            HTMLAnchorElement.prototype.click = () => {};
            document.getElementById('paper-download').click(); return true; })()''')
        self.assertFalse(asks(), 'the end, the paper downloaded')
        self.page.start()
        self.page.to_menu('n')
        self.page.press('F6')
        self.page.wait_for(self.ended, 'the end')
        self.assertFalse(asks(), 'the end of a run that printed nothing')

    def test_after_the_end_the_programs_keys_keep_no_browser_meaning(self):
        self.page.start()
        self.page.to_menu()
        self.page.press('F6')
        self.page.wait_for(self.ended, 'the end')
        self.eval(RECORD_PREVENTED)
        self.page.press('F1', 'F5', 'F3', 'Ctrl+p', 'Ctrl+s', 'Ctrl+l', 'Tab')
        seen = dict(self.eval('window.seenKeys'))
        for key in ['F1', 'F5', 'F3', 'p', 's', 'l']:
            self.assertTrue(seen.get(key), '%s kept its browser meaning: %s' % (key, seen))
        self.assertFalse(seen['Tab'], 'Tab leaves the end screen')

    def test_no_context_menu_over_the_screen_and_shift_f10_reaches_the_program(self):
        self.page.start()
        self.page.to_menu()
        self.eval(RECORD_KEYS)
        self.eval(RECORD_PREVENTED)
        self.eval('''(() => { window.menus = [];
            window.addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
            return true; })()''')
        self.browser.keys([('down', KEY['Shift']), ('down', KEY['F10']), ('up', KEY['F10']),
                           ('up', KEY['Shift'])])
        self.page.wait_for(lambda: [0x44, 0, 0, SHIFT, PRESS] in self.eval('window.sentKeys'), 'Shift+F10')
        # The menu as the browser raises it: by a key at the focus (the page itself or the
        # screen), by the mouse on the screen; a mouse's menu elsewhere stays the browser's.
        self.eval('window.menus = []')
        for target, button, focus, prevented in [('body', 0, 'body', True), ('screen', 0, 'screen', True),
                                                 ('screen', 2, 'body', True), ('bar', 2, 'body', False)]:
            with self.subTest(target=target, button=button, focus=focus):
                self.eval('''(() => { const focus = %s;
                    if (focus === 'body') document.activeElement.blur(); else document.getElementById(focus).focus();
                    const target = %s === 'body' ? document.body : document.getElementById(%s);
                    target.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: %d}));
                    return true; })()''' % (json.dumps(focus), json.dumps(target), json.dumps(target), button))
                self.assertEqual(self.eval('window.menus.pop()'), prevented)
        self.eval('window.seenKeys = []')
        self.codeless_key('down', 'ContextMenu')
        self.codeless_key('up', 'ContextMenu')
        self.assertEqual(self.eval('window.seenKeys'), [['ContextMenu', True]])

    # ------------------------------------------------------------------ status and help

    def test_the_status_line_tells_the_pause_the_echo_and_the_printer_switch(self):
        self.page.start()
        idle = 'F12 leaves the screen \u00b7 ? lists the keys'
        self.assertEqual(self.status(), idle)
        self.page.to_menu('y')
        steps = [
            (lambda: self.page.press('Ctrl+S'), 'Paused: any key goes on'),
            (lambda: self.page.press(' '), idle),
            (lambda: self.page.press('Ctrl+P'), 'Printer echo on'),
            (lambda: self.page.press('Ctrl+P'), idle),
            (lambda: self.eval('document.getElementById("printer-off").click()'), 'Printer off'),
            (lambda: self.eval('document.getElementById("printer-off").click()'), idle),
            (lambda: self.page.press('F6'), 'Ended: Run again starts a new run'),
        ]
        for number, (step, want) in enumerate(steps, 1):
            step()
            self.page.wait_for(lambda: self.status() == want, 'step %d: %r' % (number, want))
        self.assertEqual(self.eval('document.getElementById("status").getAttribute("role")'), 'status')

    def test_the_help_lists_the_keys_and_what_this_browser_keeps(self):
        self.page.start()
        self.assertTrue(self.eval('document.getElementById("help").hidden'))
        self.browser.click('show-help')
        self.assertFalse(self.eval('document.getElementById("help").hidden'))
        self.assertEqual(self.eval('document.getElementById("show-help").getAttribute("aria-expanded")'), 'true')
        text = self.eval('document.getElementById("help").textContent')
        for key in ['F12', 'Ctrl+S', 'Ctrl+Num Lock', 'Ctrl+P', 'Ctrl+PrtSc', 'Ctrl+Break', 'Ctrl+[']:
            self.assertIn(key, re.sub(r'\s*\+\s*', '+', text))
        tooltip = self.eval('document.getElementById("full-screen").title')
        if ARGS.browser == 'firefox':
            for told in (text, tooltip):
                self.assertIn('Ctrl+W', told)
                self.assertIn('Ctrl+[', told)
                self.assertRegex(told, r'Esc[^.]*leaves full screen')
        else:
            self.assertIn('every key goes to the program', tooltip)
            self.assertIn('In full screen every key goes to the program', text)
        self.browser.click('show-help')
        self.assertTrue(self.eval('document.getElementById("help").hidden'))

    # ------------------------------------------------------------------ assistive technology

    def test_the_live_text_announces_only_what_is_new(self):
        self.page.start()
        self.eval(RECORD_NEWS)
        self.page.frame()  # the text is told with the frame that paints the screen
        title = self.eval('[...document.querySelectorAll("#screen-news > div")].map((d) => d.textContent)')
        self.assertEqual(title, ['NUMINO (in block letters)',
                                 'THE EASY WAY TO PICK MICHIGAN LOTTERY NUMBERS', 'PRESS ANY KEY TO CONTINUE'])
        cursor = 'document.getElementById("screen-cursor").textContent'
        self.assertEqual(self.eval(cursor), 'Waiting for a key: PRESS ANY KEY TO CONTINUE')
        self.page.press('x')
        self.page.until(14, 1, 'WOULD YOU LIKE')
        self.page.frame()
        self.assertEqual(self.eval(cursor), 'Cursor at row 14, column 57: '
                         'WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]')
        self.page.press('n', 'Enter')
        self.page.until(13, 1, ' PLEASE MAKE A SELECTION')
        self.page.wait_for(lambda: self.eval(cursor) ==
                           'Waiting for a key: PLEASE MAKE A SELECTION FROM THE ABOVE MENU', 'the menu\'s wait')
        # Enough results to scroll the lower window many times over.
        for number in range(1, 9):
            self.page.press('F1')
            self.page.wait_for(lambda: self.eval(
                'window.numinoNews.filter((t) => t.startsWith("YOUR LOTTO")).length') == number,
                'result %d announced' % number)
        time.sleep(0.3)
        said = self.eval('window.numinoNews')
        results = [t for t in said if t.startswith('YOUR LOTTO')]
        self.assertEqual(len(results), 8, said)
        for result in results:
            self.assertRegex(result, r'^YOUR LOTTO 47 PICKS ARE: (\d\d ){5}\d\d$')
        self.assertEqual(len(set(results)), 8, 'a result read again')
        self.assertEqual([t for t in said if t.startswith('WOULD YOU LIKE')],
                         ['WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]'], 'the typed answer read as news')
        self.assertEqual(self.eval('document.getElementById("screen-news").getAttribute("aria-live")'), 'polite')
        self.assertIsNone(self.eval('document.getElementById("screen-text").getAttribute("aria-live")'))

    def test_an_error_report_is_announced_once(self):
        self.page.start()
        self.eval('document.getElementById("printer-off").click()')
        self.page.to_menu('y')
        self.eval(RECORD_NEWS)
        self.page.press('F1')
        self.page.until(22, 1, 'Hit any key to return to system')
        time.sleep(0.3)
        said = self.eval('window.numinoNews')
        self.assertEqual(len([t for t in said if t.startswith('Device unavailable in module NUMINO')]), 1, said)
        self.assertEqual(said[-1], 'Hit any key to return to system', said)

    def test_the_on_screen_keys_work_from_the_keyboard_too(self):
        self.page.start()
        self.page.to_menu()
        self.browser.click('show-keys')
        self.eval('[...document.querySelectorAll("#touch-keys button")].find((b) => b.textContent === "F1").focus()')
        self.page.press('Enter')
        self.page.wait_for(lambda: len(lotto_rows(self.page.cells())) == 1, 'F1 by its on-screen key')
        time.sleep(0.6)
        self.assertEqual(len(lotto_rows(self.page.cells())), 1, 'the key repeated')

    def test_axe_core_finds_no_violations(self):
        self.page.start()
        self.assertEqual(self.axe_violations(), [], 'the title')
        self.eval('document.getElementById("show-help").click()')
        self.eval('document.getElementById("show-keys").click()')
        self.assertEqual(self.axe_violations(), [], 'help and on-screen keys shown')
        self.page.to_menu('y')
        self.page.press('F3', 'F6')
        self.page.wait_for(self.ended, 'the end')
        self.assertEqual(self.axe_violations(), [], 'the end, with paper and Run again')


class LeavingThePage(unittest.TestCase):
    """A real reload, and the browser's own question before it: Firefox's WebDriver BiDi
    leaves the question open for the test (WebDriver classic answers it by itself)."""

    def test_the_browser_asks_before_a_run_or_its_paper_is_lost(self):
        with open_browser('firefox', leave_prompts_open=True) as firefox:
            firefox.preload(PRELOAD)
            firefox.command('session.subscribe', {'events': ['browsingContext.userPromptOpened']})
            page = Page(firefox)

            def reload_asks():
                firefox.eval('(window.stillThisPage = true)')
                firefox.send('browsingContext.reload', {'context': firefox.context, 'wait': 'none'})
                try:
                    prompt = firefox.wait_for_event('browsingContext.userPromptOpened', timeout=3)
                except AssertionError:
                    page.wait_for(lambda: firefox.eval('window.stillThisPage') is None, 'the reload')
                    return False
                self.assertEqual(prompt['type'], 'beforeunload')
                firefox.command('browsingContext.handleUserPrompt', {'context': firefox.context, 'accept': False})
                self.assertTrue(firefox.eval('window.stillThisPage === true'), 'left after all')
                return True

            page.start()
            page.to_menu('n')
            self.assertTrue(reload_asks(), 'a run under way')
            page.press('F6')
            page.wait_for(lambda: firefox.eval('window.numino.ended()'), 'the end')
            self.assertFalse(reload_asks(), 'the end of a run that printed nothing')
            page.start()
            page.to_menu('y')
            page.press('F1', 'F6')
            page.wait_for(lambda: firefox.eval('window.numino.ended()'), 'the end')
            self.assertTrue(reload_asks(), 'the end, its paper not downloaded')


class Touch(unittest.TestCase):
    """Phone emulation with touch input: Chromium's."""

    @staticmethod
    def centre(phone, selector):
        return phone.eval('''(() => { const r = document.querySelector(%s).getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2]; })()''' % json.dumps(selector))

    @staticmethod
    def key_centre(phone, label):
        return phone.eval('''(() => { const r = [...document.querySelectorAll('#touch-keys button')]
            .find((b) => b.textContent === %s).getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2]; })()''' % json.dumps(label))

    def test_a_tap_goes_on_where_any_key_does_and_held_keys_repeat(self):
        with open_browser('chromium', mobile=True) as phone:
            phone.preload(PRELOAD)
            page = Page(phone)
            page.start()
            phone.touch(*self.centre(phone, '#screen'))
            page.until(14, 1, 'WOULD YOU LIKE')
            # A pause at the question: a tap ends it as any key does.
            phone.touch(*self.key_centre(phone, 'Ctrl+S'))
            page.wait_for(lambda: phone.eval('document.getElementById("status").textContent')
                          .startswith('Paused'), 'the pause')
            phone.touch(*self.centre(phone, '#screen'))
            page.wait_for(lambda: not phone.eval('document.getElementById("status").textContent')
                          .startswith('Paused'), 'the pause ended by a tap')
            # At the question a tap opens the system keyboard instead.
            phone.touch(*self.centre(phone, '#screen'))
            self.assertEqual(phone.eval('document.activeElement.id'), 'typing')
            self.assertEqual(page.row(14)[56], ' ')
            phone.driver.execute_cdp_cmd('Input.insertText', {'text': 'n'})
            page.until(14, 57, 'n')
            phone.touch(*self.key_centre(phone, 'Enter'))
            page.until(13, 1, ' PLEASE MAKE A SELECTION')
            x, y = self.key_centre(phone, 'F1')
            phone.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
                'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
            time.sleep(1.5)
            phone.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
            # 500 ms to the first repeat, then ten or eleven a second: several results.
            page.wait_for(lambda: len(lotto_rows(page.cells())) >= 3, 'results of the held key')
            time.sleep(0.8)
            count = len(lotto_rows(page.cells()))
            time.sleep(0.8)
            self.assertEqual(len(lotto_rows(page.cells())), count, 'the key went on after the finger lifted')

    def test_the_header_fits_a_320_pixel_screen(self):
        with open_browser('chromium', mobile=True) as phone:
            phone.preload(PRELOAD)
            Page(phone).start()
            for width in (412, 360, 320):
                phone.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': width, 'height': 640, 'deviceScaleFactor': 2, 'mobile': True})
                time.sleep(0.2)
                # One row of controls, all inside the width, none cut.
                fits = phone.eval('''(() => {
                    const bar = document.getElementById('bar');
                    const controls = [...bar.children].filter((c) => c.offsetParent !== null);
                    const rows = new Set(controls.map((c) => {
                      const r = c.getBoundingClientRect(); return Math.round(r.top + r.height / 2); }));
                    return [innerWidth, bar.scrollWidth <= bar.clientWidth,
                            controls.every((c) => c.getBoundingClientRect().right <= innerWidth &&
                                                  c.scrollWidth <= c.clientWidth + 1), rows.size]; })()''')
                self.assertEqual(fits, [width, True, True, 1])
                self.assertEqual(axe_violations(phone), [], 'at %d px, the on-screen keys shown' % width)


def main():
    global ARGS
    ARGS, rest = browser_test.page_arguments('--axe')
    if not os.path.exists(ARGS.axe):
        sys.exit('no %s: make it with tools/browser-packages.sh' % ARGS.axe)
    browser_test.ARGS = ARGS
    if ARGS.browser != 'chromium':
        # Headless Firefox's window never has the focus: Enter clicks no button there.
        del AroundTheScreen.test_the_on_screen_keys_work_from_the_keyboard_too
        del Touch.test_a_tap_goes_on_where_any_key_does_and_held_keys_repeat
        del Touch.test_the_header_fits_a_320_pixel_screen
    else:
        del LeavingThePage.test_the_browser_asks_before_a_run_or_its_paper_is_lost
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
