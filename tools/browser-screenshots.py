#!/usr/bin/env python3
"""Screenshots of the browser edition for the README, in headless Chromium and Firefox:
the menu after F1 to F4 with printing chosen, the paper view below it, the clock held at
noon so the picks stay the same; and in Chromium on a phone upright and sideways and in a
laptop's 1366x768 window.

    bash tools/build-web.sh && /usr/bin/python3 tools/browser-screenshots.py PAGE OUT_DIR
"""
import base64
import os
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'browser'))
from browser_test import PRELOAD, row_text  # noqa: E402
from browsers import key_actions, open_browser  # noqa: E402


def wait_for(browser, expression, timeout=10):
    deadline = time.monotonic() + timeout
    while not browser.eval(expression):
        if time.monotonic() > deadline:
            raise RuntimeError('waited in vain for ' + expression)
        time.sleep(0.05)


def show_results(b, page):
    b.preload(PRELOAD)
    b.load(pathlib.Path(os.path.abspath(page)).as_uri())
    wait_for(b, 'window.numino.cells()[19][25][0] === 80')  # "PRESS ANY KEY"
    for keys in ['x', 'Y', 'Enter', 'F1', 'F2', 'F3', 'F4']:
        b.keys(key_actions(keys))
        time.sleep(0.3)
    wait_for(b, 'window.numino.printed().length > 0')
    time.sleep(0.5)


# Phones (Chromium's emulation: CSS pixels, device pixels a CSS pixel) and a laptop's window.
SPACES = [('phone-portrait', 390, 844, 3, True), ('phone-landscape', 844, 390, 3, True),
          ('laptop', 1366, 768, 1, False)]


def main():
    page, out = sys.argv[1], sys.argv[2]
    for space, width, height, ratio, phone in SPACES:
        with open_browser('chromium', mobile=phone) as b:
            show_results(b, page)
            # After the load: the phone emulation's own device applies at each navigation.
            b.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': phone})
            time.sleep(0.5)
            target = os.path.join(out, 'browser-%s.png' % space)
            b.driver.save_screenshot(target)
            print(target, b.eval('document.getElementById("screen").getBoundingClientRect().width'))
    for name in ['chromium', 'firefox']:
        with open_browser(name) as b:
            show_results(b, page)
            target = os.path.join(out, 'browser-%s.png' % name)
            if name == 'chromium':
                b.driver.save_screenshot(target)
            else:
                shot = b.command('browsingContext.captureScreenshot', {'context': b.context})
                pathlib.Path(target).write_bytes(base64.b64decode(shot['data']))
            print(target, row_text(b.eval('window.numino.cells()'), 17).rstrip())


main()
