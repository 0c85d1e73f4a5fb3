"""Real browsers for the page's tests, behind one small interface:

    with open_browser('chromium') as b:      # or 'firefox'
        b.preload(js_function_source)        # runs before the page's own scripts
        b.load('file:///.../numino.html')
        b.keys([('down', F1), ('up', F1), ('pause', 100)])
        cells = b.eval('window.numino.cells()')

Chromium is driven by Selenium and chromium-driver; Firefox ESR by its own WebDriver
BiDi over a WebSocket (Debian has no geckodriver). Keys go through each browser's
input pipeline (WebDriver actions), never as events made up in the page.
"""
import base64
import contextlib
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import urllib.request

# WebDriver's key values.
KEY = {
    'Backspace': '\ue003', 'Tab': '\ue004', 'Enter': '\ue006', 'Shift': '\ue008',
    'Ctrl': '\ue009', 'Alt': '\ue00a', 'Pause': '\ue00b', 'Esc': '\ue00c',
    'PgUp': '\ue00e', 'PgDn': '\ue00f', 'End': '\ue010', 'Home': '\ue011', 'Left': '\ue012',
    'Up': '\ue013', 'Right': '\ue014', 'Down': '\ue015', 'Ins': '\ue016', 'Del': '\ue017',
    'F1': '\ue031', 'F2': '\ue032', 'F3': '\ue033', 'F4': '\ue034', 'F5': '\ue035',
    'F6': '\ue036', 'F10': '\ue03a', 'F12': '\ue03c',
    'RightShift': '\ue050', 'RightCtrl': '\ue051', 'RightAlt': '\ue052',
}


def key_actions(name):
    """A PC key by name ('F1', 'y', 'Ctrl+P', 'Enter') as key-down/key-up actions."""
    if name.startswith('Ctrl+') and len(name) > 5:
        inner = key_actions(name[5:])
        return [('down', KEY['Ctrl'])] + inner + [('up', KEY['Ctrl'])]
    value = KEY.get(name, name)
    if len(value) != 1:
        raise ValueError('no WebDriver key for %r' % name)
    return [('down', value), ('up', value)]


def _executable(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError('none of %s is installed (tools/test.sh installs them)' % ', '.join(names))


class Chromium:
    def __init__(self, mobile=False, headless=True):
        from selenium import webdriver  # python3-selenium
        self._profile = tempfile.mkdtemp(prefix='numino-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = _executable('chromium', 'chromium-browser')
        for arg in ['--headless' if headless else '--no-default-browser-check',
                    '--disable-gpu', '--disable-quic', '--no-first-run',
                    '--disable-background-networking', '--disable-component-update',
                    '--disable-sync', '--disable-dev-shm-usage', '--window-size=1280,1024',
                    '--user-data-dir=' + self._profile]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # Chromium refuses root otherwise
        if mobile:
            options.add_experimental_option('mobileEmulation', {'deviceName': 'Pixel 7'})
        service = webdriver.ChromeService(executable_path=_executable('chromedriver')) \
            if hasattr(webdriver, 'ChromeService') else None
        self.driver = webdriver.Chrome(options=options, service=service) if service \
            else webdriver.Chrome(options=options)

    def preload(self, function_source):
        self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                    {'source': '(%s)();' % function_source})

    def load(self, url):
        self.driver.get(url)

    def eval(self, expression):
        """The JSON value of an expression (a promise is awaited)."""
        value = self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'Promise.resolve(%s).then((v) => done(JSON.stringify(v)),'
            ' (e) => done(JSON.stringify({evalError: String(e)})));' % expression)
        return None if value is None else json.loads(value)

    def emulate_print_media(self, on):
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': 'print' if on else ''})

    def keys(self, actions):
        from selenium.webdriver.common.action_chains import ActionChains
        chain = ActionChains(self.driver, duration=0)
        for kind, value in actions:
            if kind == 'down':
                chain.key_down(value)
            elif kind == 'up':
                chain.key_up(value)
            else:
                chain.pause(value / 1000)
        chain.perform()

    def resize(self, width, height):
        self.driver.set_window_size(width, height)

    def emulate(self, width, height, pixel_ratio):
        """A viewport of width x height CSS pixels at pixel_ratio device pixels each (a phone);
        emulate(None, None, None) gives the window back its own."""
        if width is None:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            return
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': pixel_ratio, 'mobile': False})

    def click(self, element_id):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.ID, element_id).click()

    def hide_for(self, seconds):
        """Another tab in front for a while: the page's tab is hidden meanwhile."""
        page = self.driver.current_window_handle
        self.driver.switch_to.new_window('tab')
        time.sleep(seconds)
        self.driver.close()
        self.driver.switch_to.window(page)

    def cdp_key(self, kind, code, key, key_code, modifiers=0):
        """A key that WebDriver has no value for (NumLock), through the same pipeline."""
        self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {
            'type': kind, 'code': code, 'key': key, 'windowsVirtualKeyCode': key_code,
            'modifiers': modifiers})

    def touch(self, x, y):
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchEnd', 'touchPoints': []})

    def drag(self, x, y, dy, steps=20):
        """A finger put down at (x, y) and drawn dy pixels down, a step a frame."""
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
        for step in range(1, steps + 1):
            self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
                'type': 'touchMove', 'touchPoints': [{'x': x, 'y': y + dy * step / steps}]})
            time.sleep(0.016)
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

    def devtools(self):
        """A DevTools protocol connection of its own to the page, for what Selenium does not
        pass on (a trace's events)."""
        port = self.driver.capabilities['goog:chromeOptions']['debuggerAddress'].rsplit(':', 1)[1]
        with urllib.request.urlopen('http://127.0.0.1:%s/json' % port) as reply:
            page = next(t for t in json.load(reply) if t['type'] == 'page')
        return DevTools(_WebSocket(int(port), page['webSocketDebuggerUrl'].split(port, 1)[1]))

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self._profile, ignore_errors=True)


class DevTools:
    """Commands and events of the DevTools protocol over one WebSocket."""

    def __init__(self, socket):
        self.socket, self.last_id = socket, 0

    def command(self, method, params=None):
        """Sends a command and returns its result and the events that came before it."""
        self.last_id += 1
        self.socket.send(json.dumps({'id': self.last_id, 'method': method, 'params': params or {}}))
        events = []
        while True:
            message = json.loads(self.socket.recv())
            if message.get('id') == self.last_id:
                if 'error' in message:
                    raise RuntimeError('%s: %s' % (method, message['error']))
                return message.get('result', {}), events
            events.append(message)

    def until_event(self, method):
        """The events up to and including the first `method`."""
        events = []
        while not events or events[-1].get('method') != method:
            events.append(json.loads(self.socket.recv()))
        return events

    def close(self):
        self.socket.close()


class _WebSocket:
    """Just enough of a WebSocket client (RFC 6455) for WebDriver BiDi on loopback."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(('127.0.0.1', port), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((
            'GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n'
            'Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n'
            % (path, port, key)).encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError('the browser closed the WebSocket handshake')
            head += chunk
        status = head.split(b'\r\n', 1)[0]
        if b' 101 ' not in status:
            raise RuntimeError('WebSocket handshake refused: %r' % status)
        self.buffer = head.split(b'\r\n\r\n', 1)[1]

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError('the browser closed the WebSocket')
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _send_frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            header = struct.pack('!BB', 0x80 | opcode, 0x80 | n)
        elif n < 65536:
            header = struct.pack('!BBH', 0x80 | opcode, 0x80 | 126, n)
        else:
            header = struct.pack('!BBQ', 0x80 | opcode, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def recv(self):
        message = b''
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7f
            if n == 126:
                n = struct.unpack('!H', self._read(2))[0]
            elif n == 127:
                n = struct.unpack('!Q', self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            payload = self._read(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = b0 & 0x0f
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0x8:
                raise RuntimeError('the browser closed the WebSocket')
            message += payload
            if b0 & 0x80:
                return message.decode()

    def close(self):
        self.sock.close()


class Firefox:
    def __init__(self, headless=True, leave_prompts_open=False):
        self._profile = tempfile.mkdtemp(prefix='numino-firefox-')
        with open(os.path.join(self._profile, 'user.js'), 'w') as prefs:
            for name, value in [('browser.shell.checkDefaultBrowser', 'false'),
                                ('datareporting.policy.dataSubmissionEnabled', 'false'),
                                ('app.update.disabledForTesting', 'true'),
                                ('browser.aboutwelcome.enabled', 'false'),
                                ('network.captive-portal-service.enabled', 'false')]:
                prefs.write('user_pref("%s", %s);\n' % (name, value))
        # Port 0: Firefox takes a free port itself and names it in the profile, so that
        # no other program (another test run's browser) can take it in between.
        self._log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [_executable('firefox-esr', 'firefox')] + (['--headless'] if headless else []) + ['--no-remote',
             '--profile', self._profile, '--remote-debugging-port', '0',
             '--width', '1280', '--height', '1024', 'about:blank'],
            stdout=self._log, stderr=subprocess.STDOUT)
        self._next_id = 0
        self.events = []  # WebDriver BiDi events subscribed to, oldest first
        deadline = time.monotonic() + 60
        while True:
            try:
                self.ws = _WebSocket(self._bidi_port(), '/session')
                break
            except (OSError, RuntimeError, ValueError, KeyError):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self._log.seek(0)
                    raise RuntimeError('Firefox offered no WebDriver BiDi: %s'
                                       % self._log.read().decode(errors='replace')[-2000:])
                time.sleep(0.2)
        # A page's question before it is left stays open for the test to see and answer.
        capabilities = {'alwaysMatch': {'unhandledPromptBehavior': {'beforeUnload': 'ignore'}}} \
            if leave_prompts_open else {}
        self.command('session.new', {'capabilities': capabilities})
        tree = self.command('browsingContext.getTree', {})
        self.context = tree['contexts'][0]['context']

    def _bidi_port(self):
        """The port Firefox's WebDriver BiDi server listens on, once it has written it."""
        with open(os.path.join(self._profile, 'WebDriverBiDiServer.json')) as server:
            return int(json.load(server)['ws_port'])

    def send(self, method, params):
        """A command whose answer is not awaited (one that a page's question holds up)."""
        self._next_id += 1
        self.ws.send(json.dumps({'id': self._next_id, 'method': method, 'params': params}))
        return self._next_id

    def command(self, method, params):
        ident = self.send(method, params)
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get('id') != ident:
                if reply.get('type') == 'event':
                    self.events.append(reply)
                continue
            if reply.get('type') == 'error' or 'error' in reply:
                raise RuntimeError('%s: %s %s' % (method, reply.get('error'), reply.get('message')))
            return reply['result']

    def wait_for_event(self, method, timeout=10):
        """The first event `method` (subscribed to with session.subscribe) not yet taken."""
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if event['method'] == method:
                    self.events.remove(event)
                    return event['params']
            if time.monotonic() > deadline:
                raise AssertionError('no %s event' % method)
            self.command('session.status', {})  # reads what has arrived meanwhile
            time.sleep(0.05)

    def preload(self, function_source):
        self.command('script.addPreloadScript', {'functionDeclaration': function_source})

    def load(self, url):
        self.command('browsingContext.navigate', {'context': self.context, 'url': url,
                                                  'wait': 'complete'})

    def eval(self, expression):
        result = self.command('script.evaluate', {
            'expression': 'Promise.resolve(%s).then((v) => JSON.stringify(v))' % expression,
            'awaitPromise': True,
            'target': {'context': self.context}})
        if result.get('type') == 'exception':
            raise RuntimeError('%s: %s' % (expression, result['exceptionDetails']['text']))
        value = result['result']
        return json.loads(value['value']) if value.get('type') == 'string' else None

    def click(self, element_id):
        """A real pointer click in the middle of the element."""
        x, y = self.eval('(() => { const e = document.getElementById(%s); e.scrollIntoView({block: "center"});'
                         ' const r = e.getBoundingClientRect();'
                         ' return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()'
                         % json.dumps(element_id))
        self.command('input.performActions', {'context': self.context, 'actions': [
            {'type': 'pointer', 'id': 'mouse', 'actions': [
                {'type': 'pointerMove', 'x': x, 'y': y}, {'type': 'pointerDown', 'button': 0},
                {'type': 'pointerUp', 'button': 0}]}]})

    def resize(self, width, height):
        self.command('browsingContext.setViewport', {
            'context': self.context, 'viewport': {'width': width, 'height': height}})

    def emulate(self, width, height, pixel_ratio):
        if width is None:
            # Firefox 153 often never answers a viewport given back: the size the tests
            # otherwise resize to instead.
            self.command('browsingContext.setViewport', {'context': self.context, 'devicePixelRatio': None})
            self.resize(1280, 1024)
            return
        self.command('browsingContext.setViewport', {
            'context': self.context, 'devicePixelRatio': pixel_ratio,
            'viewport': {'width': width, 'height': height}})

    def hide_for(self, seconds):
        other = self.command('browsingContext.create', {'type': 'tab'})['context']
        time.sleep(seconds)
        self.command('browsingContext.close', {'context': other})
        self.command('browsingContext.activate', {'context': self.context})

    def keys(self, actions):
        steps = []
        for kind, value in actions:
            if kind == 'down':
                steps.append({'type': 'keyDown', 'value': value})
            elif kind == 'up':
                steps.append({'type': 'keyUp', 'value': value})
            else:
                steps.append({'type': 'pause', 'duration': value})
        self.command('input.performActions', {'context': self.context, 'actions': [
            {'type': 'key', 'id': 'keyboard', 'actions': steps}]})

    def close(self):
        try:
            try:
                self.command('session.end', {})
            except (RuntimeError, OSError):
                pass
            self.ws.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self._profile, ignore_errors=True)


@contextlib.contextmanager
def open_browser(name, **options):
    browser = Chromium(**options) if name == 'chromium' else Firefox(**options)
    try:
        yield browser
    finally:
        browser.close()
