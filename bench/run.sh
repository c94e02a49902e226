#!/usr/bin/env bash
# Builds a Release binary and the peers, then measures them side by side.
# Prints the table and writes bench/results.md and bench/results.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The load before anything of ours runs: the build below raises it by itself.
export QVZ_BENCH_LOAD_BEFORE
QVZ_BENCH_LOAD_BEFORE=$(cut -d' ' -f1 /proc/loadavg)
/usr/bin/python3 "$root/bench/machine.py"
bash "$root/scripts/install-deps.sh"
export DEBIAN_FRONTEND=noninteractive
for p in python3-xlib python3-matplotlib chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || apt-get install -y -qq --no-install-recommends "$p"
done
build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVZ_BUILD_TESTS=OFF -DQVZ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
tone=$(mktemp -d)/tone.ogg
sox -n -r 44100 -c 2 "${tone%.ogg}.wav" synth 1 sine 440 && ffmpeg -loglevel error -y -i "${tone%.ogg}.wav" "$tone"
/usr/bin/python3 "$root/bench/bench.py" --binary "$build/qvzmenu" --bare "$build/bench/bare_window" --music "$tone" "$@"

# The figures of each part, appended to the report in the order they ran.
report="$root/bench/results.md"
# Each section says when and on what it ran and how loaded the machine was
# before and after, since every time it prints stretches with the load.
section() {
  local title=$1 before
  shift
  before=$(cut -d' ' -f1 /proc/loadavg)
  echo
  echo "## $title"
  { echo; echo "## $title"; echo; echo '```'; } >> "$report"
  "$@" 2>&1 | tee -a "$report"
  { echo '```'; echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo 'no commit'), $(nproc) cores; load average $before before, $(cut -d' ' -f1 /proc/loadavg) after."
  } >> "$report"
}
section "Splash effects and the first frame" bash "$root/bench/splash-bench.sh" "$build" 7
section "Start page and link hand-off" env QVZMENU_BINARY="$build/qvzmenu" /usr/bin/python3 "$root/bench/links_bench.py" 7
section "Music loop gaps and idle CPU" env QVZMENU_BINARY="$build/qvzmenu" /usr/bin/python3 "$root/bench/music_loop.py"
section "From a slow medium: disk, USB 2 stick and DVD, cold" /usr/bin/python3 "$root/bench/slow_medium.py" --binary "$build/qvzmenu" --medium "$build/bench/slow_medium" --runs 5
section "Memory with long music tracks" env QVZMENU_BINARY="$build/qvzmenu" /usr/bin/python3 "$root/bench/music_memory.py" --runs 3
section "The web sandbox: probe, start-up and memory with and without it" /usr/bin/python3 "$root/bench/sandbox_bench.py" --binary "$build/qvzmenu" --runs 7
section "Animated page: CPU per second of animation beside the bare window and Chromium" /usr/bin/python3 "$root/bench/animation_bench.py" --binary qvzmenu="$build/qvzmenu" --bare "$build/bench/bare_window" --runs 3 --seconds 20
