#!/usr/bin/env bash
# Builds NUMINO and its benchmarks in Release, runs every benchmark once and prints the
# markdown table of bench/README.md (about 30 s after the build).
#
#   bash bench/run.sh [--smoke] [BUILD_DIR]      (default: build-bench beside bench/)
# --smoke runs each benchmark briefly (a few presses, runs, seconds): it checks that every
# benchmark still works, and its figures mean nothing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
smoke=false
if [[ ${1:-} == --smoke ]]; then
  smoke=true
  shift
fi
build=${1:-$root/build-bench}
if $smoke; then
  idle_seconds=1 presses=20 runs=3 repetitions=1
else
  idle_seconds=10 presses=1000 runs=50 repetitions=5
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/tools/ensure-packages.sh"
# The print benchmark runs a private print scheduler, as the end-to-end tests do.
ensure_packages cmake ninja-build g++ libcups2-dev pkg-config libbenchmark-dev libvterm-dev \
  libncurses-dev libgtest-dev cups-daemon cups-client python3

step() { echo "bench: $*" >&2; }
quietly() {  # runs a command, showing its output only when it fails
  "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
}

step "building in $build"
quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNUMINO_BENCH=ON -DNUMINO_TESTS=OFF
quietly cmake --build "$build" --target numino numino_bench_pty numino_bench_curses \
  numino_bench_keyboard numino_bench_echo numino_bench_hello numino_bench_print \
  numino_bench_curses_keys numino_bench_curses_hello

numino=$build/numino
bin=$build/bench
results=$work/results
step "idle CPU at the menu ($((idle_seconds + 1)) s)"
"$bin/numino_bench_pty" idle "$numino" "$idle_seconds" >"$results"
step "key-to-screen latency ($presses presses)"
"$bin/numino_bench_pty" latency "$numino" "$bin/numino_bench_echo" "$bin/numino_bench_curses_keys" \
  "$presses" >>"$results"
step "bytes of a scripted session"
"$bin/numino_bench_pty" session "$numino" "$work/screens.txt" >>"$results"
"$bin/numino_bench_curses" "$work/screens.txt" "$work/curses.out" >>"$results"
step "start-up and peak memory ($runs runs)"
"$bin/numino_bench_pty" startup "$numino" "$bin/numino_bench_hello" "$bin/numino_bench_curses_hello" \
  "$runs" >>"$results"
step "F1 to the printed block: a private print scheduler against a pty printer ($presses presses)"
"$bin/numino_bench_print" "$numino" "$presses" >>"$results"
step "statement boundary (Google Benchmark, $repetitions repetitions)"
keyboard_options=(--benchmark_repetitions="$repetitions" --benchmark_format=json)
if $smoke; then
  keyboard_options+=(--benchmark_min_time=0.01)
else
  keyboard_options+=(--benchmark_report_aggregates_only=true)
fi
"$bin/numino_bench_keyboard" "${keyboard_options[@]}" >"$work/keyboard.json" 2>/dev/null

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
load=$(cut -d' ' -f1-3 /proc/loadavg)
machine="$(nproc) CPUs${cpu:+ ($cpu)}, Linux $(uname -r), load average $load, $(date -u '+%Y-%m-%d %H:%M UTC')"

python3 - "$results" "$work/keyboard.json" "$machine" "$idle_seconds" "$repetitions" <<'EOF'
import json, sys

r = {}
for line in open(sys.argv[1]):
    name, value = line.split()
    r[name] = float(value)
bench = json.load(open(sys.argv[2]))["benchmarks"]
median = {b["run_name"]: b["real_time"] for b in bench if b.get("aggregate_name") == "median"}
if not median:  # one repetition: no aggregates, the run itself
    median = {b["run_name"]: b["real_time"] for b in bench if b.get("run_type") == "iteration"}
boundary_ns, empty_ns = median["BM_CheckKeyTraps"], median["BM_EmptyLoop"]

def yes(ok):
    return "yes" if ok else "**no**"

idle = r["idle_cpu_share"]
rows = [
    ("1", f"Idle CPU at the menu, {sys.argv[4]} s (all threads)",
     f"{idle * 100:.4f}% of a core ({r['idle_cpu_ticks']:.0f} ticks, "
     f"{r['idle_bytes_written']:.0f} bytes written)",
     f"busy loop, 1 s: {r['busy_cpu_share'] * 100:.1f}%",
     f"{idle / r['busy_cpu_share']:.5f}", "< 0.1% of a core", yes(idle < 0.001)),
]
for stat, label in (("median", "median"), ("p99", "p99")):
    ours, echo = r[f"latency_{stat}_us"], r[f"echo_{stat}_us"]
    rows.append(("2", f"F1 to painted result, {label} of {r['latency_presses']:.0f} presses",
                 f"{ours:.0f} µs", f"pty echo round trip: {echo:.0f} µs",
                 f"{ours / echo:.2f}x", "≤ 2x", yes(ours <= 2 * echo)))
for stat, label in (("median", "median"), ("p99", "p99")):
    ours, line = r[f"latency_{stat}_us"], r[f"curses_key_{stat}_us"]
    rows.append(("2c", f"F1 to painted result, {label}, against an ncurses program",
                 f"{ours:.0f} µs", f"ncurses, F1 to its line: {line:.0f} µs",
                 f"{ours / line:.2f}x", "≤ 1x at p99" if stat == "p99" else "(none)",
                 yes(ours <= line) if stat == "p99" else "—"))
session = r["session_bytes"]
frames = f"{r['session_frames']:.0f} frames, {r['session_results']:.0f} results"
rows.append(("3a", f"Bytes to the terminal, scripted session ({frames})", f"{session:.0f} B",
             f"naive repaint of every frame (all 2,000 cells): {r['full_repaint_bytes']:.0f} B "
             f"({r['full_repaint_bytes_per_frame']:.0f} B/frame); the renderer starting "
             f"afresh each frame: {r['fresh_renderer_bytes']:.0f} B",
             f"{session / r['full_repaint_bytes']:.3f} "
             f"({session / r['fresh_renderer_bytes']:.3f})", "below full repaint",
             yes(session < r["full_repaint_bytes"])))
rows.append(("3b", "Bytes to the terminal, same screens", f"{session:.0f} B",
             f"ncurses, {r['curses_frames']:.0f} refreshes: {r['curses_bytes']:.0f} B",
             f"{session / r['curses_bytes']:.2f}x", "≤ 1x (no more than ncurses)",
             yes(session <= r["curses_bytes"])))
rows.append(("4", f"CheckKeyTraps, nothing pending (median of {sys.argv[5]})", f"{boundary_ns:.2f} ns",
             f"empty loop: {empty_ns:.2f} ns",
             f"+{boundary_ns - empty_ns:.2f} ns ({boundary_ns / empty_ns:.1f}x)",
             "within a few ns (≤ 5 ns more)", yes(boundary_ns - empty_ns <= 5)))
def judged(ratio, name):
    """Start-up and memory are judged against the C++ hello world; ncurses is a reference."""
    if name != "C++":
        return f"{ratio:.2f}x", "(none)", "—"
    return f"{ratio:.2f}x", "≤ 1.2x", yes(ratio <= 1.2)

for name, prefix in (("C++", "hello"), ("ncurses", "curses_hello")):
    rows.append(("5a", f"Exec to fully painted title, median of {r['startup_runs']:.0f}",
                 f"{r['startup_ms']:.2f} ms",
                 f"{name} hello world to its output: {r[prefix + '_startup_ms']:.2f} ms",
                 *judged(r['startup_ms'] / r[prefix + '_startup_ms'], name)))
for name, prefix in (("C++", "hello"), ("ncurses", "curses_hello")):
    rows.append(("5b", "Peak RSS, short session (title, menu, F1, F6)",
                 f"{r['peak_rss_kb']:.0f} KB",
                 f"{name} hello world: {r[prefix + '_peak_rss_kb']:.0f} KB",
                 *judged(r['peak_rss_kb'] / r[prefix + '_peak_rss_kb'], name)))

for stat, label in (("median", "median"), ("p99", "p99")):
    ours, line = r[f"print_spooler_{stat}_us"], r[f"print_pty_{stat}_us"]
    rows.append(("6", f"F1 to the printed block accepted by the spooler, {label} of "
                 f"{r['print_presses']:.0f} presses, after the job exists",
                 f"{ours:.0f} µs", f"F1 to the block read from a pty printer: {line:.0f} µs",
                 f"{ours / line:.2f}x", "≤ 2x", yes(ours <= 2 * line)))
print(f"Machine: {sys.argv[3]}. Inherited RSS floor (/bin/true started the same way): "
      f"{r['spawn_floor_rss_kb']:.0f} KB.")
print()
print("| # | Benchmark | NUMINO | Baseline (same run) | Ratio | Target | Met |")
print("|---|---|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
EOF
