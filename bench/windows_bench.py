#!/usr/bin/env python3
"""The Windows edition under wine, beside a Windows console hello world built the same
way, in one run (bench/windows.sh runs this and prints the table for bench/README.md).

    windows_bench.py --driver DRIVER.exe --numino numino.exe --hello hello.exe [--runs N]

Both programs run in a wine console of their own under Xvfb, started and read by the
tests' console driver: start-up is the time from CreateProcess to the title (numino) or
"hello" shown in full, the two started in turns after one uncounted start of each; idle CPU the program's user and kernel time over 5 s waiting for
a key (numino at its menu, hello in its key wait), read from the Linux process wine runs
it in (wine's GetProcessTimes of another process does not give its CPU time); key-to-frame the time from writing a
key's records to the first change of the screen (numino: F1 at the menu; hello: the echo
of a key).
"""
import argparse
import json
import os
import statistics
import subprocess
import time
import uuid

ARGS = None
F1 = (0x70, 0x3b, 0, 0)


class Driven:
    def __init__(self, program):
        # A mark in the environment, which the program inherits, finds its Linux process.
        self.mark = 'NUMINO_BENCH_RUN=%s' % uuid.uuid4()
        name, value = self.mark.split('=')
        self.program = os.path.basename(program).encode()
        self.p = subprocess.Popen(['wine', ARGS.driver, program], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True,
                                  env=dict(os.environ, **{name: value}))
        self.answer()

    def cpu_ticks(self):
        """User and system time of the program's Linux process, in clock ticks."""
        for pid in filter(str.isdigit, os.listdir('/proc')):
            try:
                with open('/proc/%s/environ' % pid, 'rb') as f:
                    if self.mark.encode() not in f.read().split(b'\0'):
                        continue
                with open('/proc/%s/cmdline' % pid, 'rb') as f:
                    if not f.read().split(b'\0')[0].endswith(self.program):
                        continue
                with open('/proc/%s/stat' % pid) as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                return int(fields[11]) + int(fields[12])
            except OSError:
                continue
        raise SystemExit('windows bench: the Linux process of %s was not found' % self.program)

    def answer(self):
        answer = json.loads(self.p.stdout.readline())
        if 'error' in answer:
            raise SystemExit('windows bench: ' + answer['error'][:300])
        return answer

    def ask(self, line):
        self.p.stdin.write(line + '\n')
        self.p.stdin.flush()
        return self.answer()

    def key(self, vk, scan, ch, state):
        self.ask('key %d %d %d %d 1' % (vk, scan, ch, state))
        self.ask('key %d %d %d %d 0' % (vk, scan, ch, state))

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=30)


def numino_to_menu():
    run = Driven(ARGS.numino)
    run.ask('until 20 26 PRESS ANY KEY TO CONTINUE')
    run.key(0x58, 0x2d, ord('x'), 0)
    run.ask('until 14 1 WOULD YOU LIKE')
    for key in ((0x4e, 0x31, ord('n'), 0), (0x0d, 0x1c, 13, 0)):
        run.key(*key)
    run.ask('until 13 1  PLEASE MAKE A SELECTION')
    run.ask('quiet 200')
    return run


def start_once(program, row, col, text):
    run = Driven(program)
    run.ask('until %d %d %s' % (row, col, text))
    elapsed = run.ask('elapsed')['us'] / 1000
    run.close()
    return elapsed


def start_ups():
    """Medians of both programs' starts, taken in turns after one start of each that is
    not counted (the first start of a prefix also starts wine's server)."""
    numino = (ARGS.numino, 20, 26, 'PRESS ANY KEY TO CONTINUE')
    hello = (ARGS.hello, 1, 1, 'hello')
    start_once(*numino)
    start_once(*hello)
    times = {numino: [], hello: []}
    for _ in range(ARGS.runs):
        for program in (numino, hello):
            times[program].append(start_once(*program))
    return statistics.median(times[numino]), statistics.median(times[hello])


def idle_ticks(run):
    before = run.cpu_ticks()
    time.sleep(ARGS.idle_seconds)
    return run.cpu_ticks() - before


def latencies(run, key, presses):
    times = []
    for _ in range(presses):
        times.append(run.ask('latency %d %d %d %d' % key)['us'])
        run.ask('quiet 30')
    return times


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ('--driver', '--numino', '--hello'):
        parser.add_argument(name, required=True)
    parser.add_argument('--runs', type=int, default=10)
    parser.add_argument('--presses', type=int, default=100)
    parser.add_argument('--idle-seconds', type=int, default=10)
    ARGS = parser.parse_args()

    numino_start, hello_start = start_ups()

    numino = numino_to_menu()
    numino_idle = idle_ticks(numino)
    numino_keys = latencies(numino, F1, ARGS.presses)
    numino.close()
    hello = Driven(ARGS.hello)
    hello.ask('until 1 1 hello')
    hello_idle = idle_ticks(hello)
    hello_keys = latencies(hello, (0x41, 0x1e, ord('a'), 0), ARGS.presses)
    hello.key(0x1b, 0x01, 27, 0)
    hello.close()

    tick = os.sysconf('SC_CLK_TCK')

    def p99(values):
        return sorted(values)[max(0, int(len(values) * 0.99) - 1)]

    rows = [
        ('W1', 'Start-up to the title in a wine console, median of %d' % ARGS.runs,
         '%.1f ms' % numino_start, 'hello world to its line: %.1f ms' % hello_start,
         '%.2fx' % (numino_start / hello_start)),
        ('W2', 'Idle CPU at the menu, %d s' % ARGS.idle_seconds, '%d ticks of %d ms (%.2f%% of a core)' % (
            numino_idle, 1000 // tick, numino_idle * 100 / (ARGS.idle_seconds * tick)),
         'hello world in its key wait: %d ticks' % hello_idle,
         '%.2f' % (numino_idle / hello_idle) if hello_idle else '— (both 0)' if not numino_idle else '—'),
        ('W3', 'F1 to the first changed frame, median of %d presses' % ARGS.presses,
         '%.0f µs' % statistics.median(numino_keys),
         'hello world, key to its echo: %.0f µs' % statistics.median(hello_keys),
         '%.2fx' % (statistics.median(numino_keys) / statistics.median(hello_keys))),
        ('W3', 'F1 to the first changed frame, p99 of %d presses' % ARGS.presses,
         '%.0f µs' % p99(numino_keys), 'hello world, key to its echo: %.0f µs' % p99(hello_keys),
         '%.2fx' % (p99(numino_keys) / p99(hello_keys))),
    ]
    print('| # | Benchmark (wine %s) | NUMINO | Baseline (same run) | Ratio |' % wine_version())
    print('|---|---|---|---|---|')
    for row in rows:
        print('| ' + ' | '.join(row) + ' |')


def wine_version():
    return subprocess.run(['wine', '--version'], capture_output=True, text=True).stdout.strip()


if __name__ == '__main__':
    main()
