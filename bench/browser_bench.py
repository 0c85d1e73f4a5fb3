#!/usr/bin/env python3
"""The browser edition's figures, in headless Chromium on loopback (bench/browser.sh runs it):

    browser_bench.py PAGE [--seconds S] [--loads N] [--presses N] [--f5-presses N]
                     [--browser chromium|firefox]

Prints markdown rows for bench/README.md (in Firefox no B2):
  B1 page load to the painted title (and to the browser's first contentful paint, and to
     the program running: a key pressed at the title's first paint answered), cold (a fresh browser each load) and warm (one browser),
     median of N, against the same page size showing a static 80x25 text loaded in turn, in
     Chromium and Firefox whichever browser is chosen;
  B2 key down to the painted frame (F3 at the idle menu), median and p99 of N presses;
  B3 CPU of the whole browser (every process) at each key wait, over S seconds; at the printer
     question against a bare page that blinks one bar the same way, loaded last in the same
     browser (the browser's own cost of a change every 229 ms);
  B4 the page's transfer size, gzipped;
  B5 the longest task of one F5, printing on against off, by the gaps of a message loop run on
     the page and (Chromium) by Chromium's own trace (Chromium also with its CPU slowed 6x);
  B6 1,000 F1 presses typed at once with printing on: the tasks over 50 ms (Chromium only).
"""
import argparse
import functools
import gzip
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'browser'))
from browsers import KEY, Chromium, Firefox, key_actions  # noqa: E402

# When the page paints a frame: its time, and that of the first frame with the title.
PAINT_PROBE = '''() => {
  window.benchFrames = [];
  window.benchShown = [];
  window.numinoFramePainted = (t) => {
    window.benchFrames.push(t);
    requestAnimationFrame(() => window.benchShown.push(performance.now()));
    if (window.benchTitleAt === undefined && window.numino &&
        window.numino.cells()[19].map((c) => String.fromCharCode(c[0])).join('').includes('PRESS ANY KEY'))
      window.benchTitleAt = t;
    // The program running: a key pressed at the title's first paint, answered by the
    // first frame of the printer question.
    if (window.benchAnswered && window.benchTitleAt !== undefined && window.benchAnsweredAt === undefined) {
      if (window.numino.cursor().visible) {
        window.benchAnsweredAt = t;
      } else if (!window.benchKeyPressed) {
        window.benchKeyPressed = true;
        setTimeout(() => {
          for (const type of ['keydown', 'keyup'])
            document.dispatchEvent(new KeyboardEvent(type, {code: 'KeyX', key: 'x', bubbles: true}));
        }, 0);
      }
    }
  };
  window.benchKeys = [];
  window.addEventListener('keydown', (e) => window.benchKeys.push(e.timeStamp), true);
}'''

STATIC_PAGE = '''<!DOCTYPE html><html><head><meta charset="utf-8"><title>static</title>
<style>pre { font: 16px monospace; background: #000; color: #aaa; }</style></head><body>
<pre>%s</pre><script>requestAnimationFrame((t) => { window.benchTitleAt = performance.now(); });</script>
</body></html>'''


# The least a blinking cursor can cost: a bar shown and hidden every 229 ms, nothing else.
BLINK_PAGE = '''<!DOCTYPE html><html><head><meta charset="utf-8"><title>blink</title></head>
<body style="margin: 0; background: #202020"><div style="position: relative">
<canvas width="656" height="432" style="display: block; background: #000"></canvas>
<div id="bar" style="position: absolute; left: 456px; top: 238px; width: 8px; height: 2px;
background: #aaaaaa"></div></div><script>
let on = true;
const bar = document.getElementById('bar');
setInterval(() => { on = !on; bar.style.visibility = on ? 'visible' : 'hidden'; }, 229);
</script></body></html>'''


# The longest task on the page's main thread: a message loop that notes the gap between
# its turns (another task ran between them), started and stopped around what is measured.
GAP_PROBE = '''(() => {
  if (!window.benchGaps) {
    const channel = new MessageChannel();
    const gaps = window.benchGaps = {on: false, last: 0, max: 0, over50: 0};
    channel.port1.onmessage = () => {
      const now = performance.now();
      if (gaps.last) {
        const gap = now - gaps.last;
        if (gap > gaps.max) gaps.max = gap;
        if (gap > 50) ++gaps.over50;
      }
      gaps.last = now;
      if (gaps.on) channel.port2.postMessage(0);
    };
    window.benchGapStart = () => {
      Object.assign(gaps, {on: true, last: 0, max: 0, over50: 0});
      channel.port2.postMessage(0);
      return true;
    };
    window.benchGapStop = () => { gaps.on = false; return {max: gaps.max, over50: gaps.over50}; };
  }
  return true; })()'''


# Chromium's own record of every task over 50 ms (its Long Tasks API): a flood of key
# events outranks the message loop above, whose gaps then are no task's length.
LONG_TASKS = '''(() => {
  window.benchLong = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.benchLong.push(entry.duration);
  }).observe({type: 'longtask'});
  return true; })()'''


# The title's loads also press a key at the title's first paint (PAINT_PROBE).
TITLE_PROBE = PAINT_PROBE.replace('window.benchFrames = [];', 'window.benchAnswered = true;\n  window.benchFrames = [];', 1)


# The browser's own record of the page's first paint of text or image (the canvas too);
# a page's first load in a browser has it, a second load of the same page too.
FIRST_CONTENTFUL_PAINT = '''new Promise((done) => {
  const found = () => performance.getEntriesByName('first-contentful-paint')[0];
  if (found()) { done(found().startTime); return; }
  new PerformanceObserver(() => { if (found()) done(found().startTime); }).observe({type: 'paint', buffered: true});
  setTimeout(() => done(found() ? found().startTime : null), 2000);
})'''


def title_rows(server, loads, browsers):
    """B1: navigation start to the first frame with the title, to the browser's own first
    contentful paint, and to the first frame that answers a key pressed at the title's
    first paint (the program running), NUMINO and the static page
    loaded in turn, cold (a fresh browser each load) and warm (one browser, after a first
    load of each)."""
    for name, open_one in browsers:
        for warm in (False, True):
            times = {'numino.html': [], 'static.html': []}
            contentful = {'numino.html': [], 'static.html': []}
            answered = []
            kept = None
            if warm:
                kept = open_one()
                kept.preload(TITLE_PROBE)
            try:
                for number in range(loads + (1 if warm else 0)):
                    for page in times:
                        browser = kept or open_one()
                        try:
                            if not warm:
                                browser.preload(TITLE_PROBE)
                            browser.load(server.url(page))
                            at = wait_for(browser, 'window.benchTitleAt')
                            answer = wait_for(browser, 'window.benchAnsweredAt') if page == 'numino.html' else 0
                            fcp = wait_for(browser, FIRST_CONTENTFUL_PAINT)
                            if not warm or number > 0:
                                times[page].append(at)
                                contentful[page].append(fcp)
                                if answer:
                                    answered.append(answer)
                        finally:
                            if not warm:
                                browser.close()
            finally:
                if kept:
                    kept.close()
            numino = statistics.median(times['numino.html'])
            plain = statistics.median(times['static.html'])
            running = statistics.median(answered)
            how = '%s, %s, median of %d' % ('warm' if warm else 'cold', name, loads)
            baseline = 'static 80x25 text page of the same size, loaded in turn: %.1f ms' % plain
            row('B1', 'Page load to the painted title, ' + how, '%.1f ms' % numino, baseline,
                '%.2fx' % (numino / plain), '≤ 1.3x', 'yes' if numino / plain <= 1.3 else '**no**')
            numino_fcp = statistics.median(contentful['numino.html'])
            plain_fcp = statistics.median(contentful['static.html'])
            row('B1', 'Page load to the browser\'s first contentful paint, ' + how, '%.1f ms' % numino_fcp,
                'the static page: %.1f ms' % plain_fcp, '%.2fx' % (numino_fcp / plain_fcp), '(none)', '—')
            row('B1', 'Page load to the program running (a key pressed at the title\'s first paint'
                ' answered), ' + how, '%.1f ms' % running, baseline, '%.2fx' % (running / plain),
                '(none)', '—')


def to_menu(browser, printing):
    browser.keys(key_actions('x'))
    wait_for(browser, 'window.numino.cursor().visible')
    browser.keys(key_actions('y' if printing else 'n') + key_actions('Enter'))
    wait_for(browser, '!window.numino.cursor().visible')
    time.sleep(0.3)


def traced_longest_task(devtools, act):
    """The longest task of the page's main thread while `act` runs, by Chromium's own trace."""
    devtools.command('Tracing.start', {'transferMode': 'ReportEvents',
                                       'traceConfig': {'includedCategories': ['toplevel']}})
    act()
    _, events = devtools.command('Tracing.end')
    events += devtools.until_event('Tracing.tracingComplete')
    trace = [e for message in events if message.get('method') == 'Tracing.dataCollected'
             for e in message['params']['value']]
    main = {(e['pid'], e['tid']) for e in trace
            if e.get('ph') == 'M' and e['name'] == 'thread_name' and e['args']['name'] == 'CrRendererMain'}
    return max(e['dur'] for e in trace if (e['pid'], e['tid']) in main and e.get('ph') == 'X'
               and e['name'] == 'ThreadControllerImpl::RunTask') / 1000


def blocking_rows(server, chromium, open_one, presses, warmups, throttles):
    """B5: the longest task of one F5 (median over the presses), printing off and on, both
    browsers open at once and pressed in turn (which goes first alternating), each after
    `warmups` presses not counted (the first F5 of a browser compiles the code it runs);
    in Chromium each turn measures one press by the message loop's gaps and one by the trace;
    B6: 1,000 F1 presses typed at once with printing on, the longest task and those over 50 ms."""
    measures = ['gap', 'trace'] if chromium else ['gap']
    for rate in throttles:
        browsers, devtools = {}, {}
        settle = 1.5 if rate == 1 else 3

        def press_f5(browser):
            browser.keys(key_actions('F5'))
            time.sleep(settle)

        def gap_of_f5(browser):
            browser.eval('window.benchGapStart()')
            press_f5(browser)
            return browser.eval('window.benchGapStop()')['max']
        try:
            for printing in (False, True):
                browser = browsers[printing] = open_one()
                browser.preload(PAINT_PROBE)
                browser.load(server.url('numino.html'))
                wait_for(browser, 'window.benchTitleAt')
                browser.eval(GAP_PROBE)
                to_menu(browser, printing)
                if rate > 1:
                    browser.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
                if chromium:
                    devtools[printing] = browser.devtools()
            each = {(printing, measure): [] for printing in (False, True) for measure in measures}
            for number in range(warmups + presses):
                for printing in (False, True) if number % 2 else (True, False):
                    browser = browsers[printing]
                    for measure in measures:
                        if measure == 'gap':
                            longest = gap_of_f5(browser)
                        else:
                            longest = traced_longest_task(devtools[printing], lambda: press_f5(browser))
                        if number >= warmups:
                            each[printing, measure].append(longest)
            if chromium:
                browser = browsers[True]
                browser.eval(LONG_TASKS)
                browser.keys([action for _ in range(1000) for action in key_actions('F1')])
                time.sleep(3 if rate == 1 else 10)
                long_tasks = browser.eval('window.benchLong')
                printed = browser.eval('window.numino.printed().length')
        finally:
            for connection in devtools.values():
                connection.close()
            for browser in browsers.values():
                browser.close()
        where = '%s%s' % ('Chromium' if chromium else 'Firefox', ', CPU slowed %dx' % rate if rate > 1 else '')

        def spread(values):
            quartiles = statistics.quantiles(values, n=4)
            return 'quartiles %.1f-%.1f' % (quartiles[0], quartiles[2])
        for measure in measures:
            off, on = each[False, measure], each[True, measure]
            ratio = statistics.median(on) / statistics.median(off)
            row('B5', 'Longest task of one F5 with printing on, %s, %s, median of %d after %d not counted,'
                ' in turn with printing off' % (
                    where, 'by the message loop\'s gaps' if measure == 'gap' else 'by Chromium\'s trace',
                    presses, warmups),
                '%.1f ms (%s)' % (statistics.median(on), spread(on)),
                'printing off: %.1f ms (%s)' % (statistics.median(off), spread(off)), '%.2fx' % ratio,
                '≤ 1.5x', 'yes' if ratio <= 1.5 else '**no**')
        if chromium:
            row('B6', '1,000 F1 presses typed at once, printing on, %s: tasks over 50 ms, the longest'
                ' (%d bytes printed)' % (where, printed),
                '%d, %.0f ms' % (len(long_tasks), max(long_tasks, default=0)),
                '—', '—', 'no task over 50 ms', 'yes' if not long_tasks else '**no**')


class Server:
    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        self.httpd = http.server.ThreadingHTTPServer(
            ('127.0.0.1', 0), functools.partial(Quiet, directory=folder))
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, name):
        return 'http://127.0.0.1:%d/%s' % (self.httpd.server_port, name)


def wait_for(browser, expression, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        value = browser.eval(expression)
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError('waited in vain for ' + expression)
        time.sleep(0.02)


def browser_cpu_ticks(driver_pid):
    """utime + stime of every process under driver_pid (the browser and its children), with
    the reaped children's (cutime + cstime): a helper process that ends while measured keeps
    its share, and the sum never falls."""
    children = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(pid), sum(int(field) for field in fields[11:15])))
    total, todo = 0, [driver_pid]
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total


def row(number, what, value, baseline, ratio, target, met):
    print('| %s | %s | %s | %s | %s | %s | %s |' % (number, what, value, baseline, ratio, target, met))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('page')
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--loads', type=int, default=10)
    parser.add_argument('--presses', type=int, default=300)
    parser.add_argument('--f5-presses', type=int, default=10)
    parser.add_argument('--f5-warmups', type=int, default=2)
    parser.add_argument('--browser', choices=['chromium', 'firefox'], default='chromium')
    parser.add_argument('--title-only', action='store_true', help='the B1 rows alone')
    parser.add_argument('--f5-only', action='store_true', help='the rows of one F5 and of 1,000 F1 alone (B5, B6)')
    parser.add_argument('--throttles', default='1,6', help='Chromium\'s CPU slow-downs for B5 and B6')
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix='numino-bench-')
    with open(args.page, 'rb') as f:
        page = f.read()
    with open(os.path.join(folder, 'numino.html'), 'wb') as f:
        f.write(page)
    text = '\n'.join(('%-80s' % ('NUMINO static text row %d' % r)) for r in range(25))
    static = STATIC_PAGE % text
    static += '<!-- %s -->' % ('x' * max(0, len(page) - len(static)))  # the same size
    with open(os.path.join(folder, 'static.html'), 'w') as f:
        f.write(static)
    with open(os.path.join(folder, 'blink.html'), 'w') as f:
        f.write(BLINK_PAGE)
    server = Server(folder)

    chromium = args.browser == 'chromium'
    open_browser = Chromium if chromium else Firefox
    throttles = [int(rate) for rate in args.throttles.split(',')] if chromium else [1]
    if args.f5_only:
        blocking_rows(server, chromium, open_browser, args.f5_presses, args.f5_warmups, throttles)
        subprocess.run(['rm', '-rf', folder], check=False)
        return
    title_rows(server, args.loads, [('Chromium', Chromium), ('Firefox', Firefox)])
    if args.title_only:
        subprocess.run(['rm', '-rf', folder], check=False)
        return
    blocking_rows(server, chromium, open_browser, args.f5_presses, args.f5_warmups, throttles)

    hz = os.sysconf('SC_CLK_TCK')

    def cpu_while_idle(browser):
        # Chromium's processes are under chromedriver, Firefox's under Firefox itself.
        driver_pid = browser.driver.service.process.pid if chromium else browser.process.pid
        time.sleep(0.5)
        start = browser_cpu_ticks(driver_pid)
        time.sleep(args.seconds)
        return (browser_cpu_ticks(driver_pid) - start) / hz / args.seconds * 100

    browser = open_browser()
    try:
        browser.preload(PAINT_PROBE)
        browser.load(server.url('numino.html'))
        wait_for(browser, 'window.benchTitleAt')

        # Printed at the end, beside the bare blinking page measured last in the same browser.
        idle_rows = []

        def idle(what):
            idle_rows.append((what, cpu_while_idle(browser)))

        idle('the title')
        browser.keys(key_actions('x'))
        wait_for(browser, 'window.numino.cursor().visible')
        idle('the printer question (cursor blinking)')
        browser.keys(key_actions('n') + key_actions('Enter'))
        wait_for(browser, '!window.numino.cursor().visible')
        time.sleep(0.3)
        idle('the idle menu')

        painted, shown = [], []
        for _ in range(args.presses if chromium else 0):
            browser.eval('(window.benchKeys = [], window.benchFrames = [], window.benchShown = [], true)')
            browser.keys(key_actions('F3'))
            key, frame, next_frame = wait_for(browser, '''(() => {
                const k = window.benchKeys[0];
                const f = window.benchFrames.find((t) => t >= k);
                const s = window.benchShown.find((t) => t >= f);
                return k !== undefined && f !== undefined && s !== undefined ? [k, f, s] : null; })()''')
            painted.append(frame - key)
            shown.append(next_frame - key)

        def p99(values):
            values = sorted(values)
            return values[min(len(values) - 1, int(round(0.99 * (len(values) - 1))))]
        latencies = [('the canvas painted', painted), ('the next frame (the one showing it)', shown)]
        for what, values in latencies if chromium else []:
            row('B2', 'F3 key down to %s, median of %d' % (what, args.presses),
                '%.2f ms' % statistics.median(values), '—', '—', '(none)', '—')
            row('B2', 'F3 key down to %s, p99 of %d' % (what, args.presses), '%.2f ms' % p99(values),
                'one frame at 60 Hz: 16.7 ms', '%.2f' % (p99(values) / 16.7), '≤ 16.7 ms',
                'yes' if p99(values) <= 16.7 else '**no**')

        browser.keys(key_actions('Ctrl+S'))
        time.sleep(0.3)
        idle('the pause')
        browser.keys(key_actions(' ') + key_actions('F6'))
        wait_for(browser, 'window.numino.ended()')
        idle('the end')
        browser.load(server.url('blink.html'))
        time.sleep(2)
        bare_blink = cpu_while_idle(browser)
    finally:
        browser.close()
    for what, used in idle_rows:
        blinking = 'blinking' in what
        row('B3', 'CPU of the whole browser at %s, %g s' % (what, args.seconds), '%.2f%% of a core' % used,
            'a bare page blinking one bar the same way: %.2f%%' % bare_blink if blinking else '—',
            '%.2f' % (used / bare_blink) if blinking and bare_blink else '—',
            '≤ 0.5% of a core', 'yes' if used <= 0.5 else '**no**')

    gzipped = len(gzip.compress(page, 9))
    row('B4', 'Transfer: the one page, gzip -9', '%.1f KB' % (gzipped / 1024),
        'uncompressed: %.1f KB' % (len(page) / 1024), '%.2f' % (gzipped / len(page)), '≤ 100 KB',
        'yes' if gzipped <= 100 * 1024 else '**no**')
    subprocess.run(['rm', '-rf', folder], check=False)


main()
