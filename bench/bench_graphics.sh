#!/usr/bin/env bash
# Tempo and CPU share of the graphics screen at -d99 (100 ms a step) over
# 200 steps, in a real window on its own Xvfb. The tempo is fitted on two
# texts that end the same way, a short one and one 200 characters longer:
# their start, scroll-out, closing pause and close cost the same, so the
# difference is the extra steps alone. Prints
#   tempo_ratio: measured time per step / 100 ms (1.00 to 1.05 is on tempo)
#   cpu_share:   CPU time / wall time of the run (below 0.02 is idle enough)
# then steps per second and wake-ups (voluntary context switches) per step
# at -d0, -d9 and -d99 (targets 990, 99.5 and at most 2 wake-ups a step at
# -d99), the medians of three interleaved pairs of runs at -d0 and -d9, and
# then the README's tempo table: steps per second for a few -d values.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
qel="$build/qel"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.02; done
export DISPLAY=":$(head -1 "$work/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

width=38
head -c "$width" /dev/zero | tr '\0' 'x' >"$work/short"
head -c "$((width + ${BENCH_STEPS:-200}))" /dev/zero | tr '\0' 'x' >"$work/text"

# Window frames of a run, counted on the terminal-line route: every frame
# but the lone carriage returns of the pause.
frames() { "$qel" -w$width -d0 "$1" </dev/null | tr '\r' '\n' | grep -c . || true; }
steps=$(($(frames "$work/text") - $(frames "$work/short")))

# Seconds of wall time and of CPU time, and the voluntary context switches
# (the times the process slept and woke) of one run.
measure() {
  /usr/bin/time -f "%e %U %S %w" -o "$work/time" "$qel" -g -d"${2:-99}" -w$width "$1" >/dev/null </dev/null
  cat "$work/time"
}
read -r base_wall _ _ base_wakes < <(measure "$work/short")
read -r wall user sys wakes < <(measure "$work/text")

awk -v w="$wall" -v b="$base_wall" -v u="$user" -v s="$sys" -v steps="$steps" 'BEGIN {
  per_step = (w - b) / steps
  printf "graphics -d99: %.1f ms per step over %d steps\n", per_step * 1000, steps
  printf "tempo_ratio: %.3f (limit 1.05, never below 1.00)\n", per_step / 0.100
  printf "cpu_share: %.4f (limit 0.02)\n", (u + s) / w
}'

# Steps per second and wake-ups per step, fitted as above; at -d0 and -d9
# on about 5 s of extra steps, three pairs of runs one after the other.
echo "graphics steps per second and wake-ups per step (Xvfb):"
for delay in 0 9; do
  extra=$((5000 / (delay + 1)))
  head -c "$((width + extra))" /dev/zero | tr '\0' 'x' >"$work/steps$delay"
  pair_steps=$(($(frames "$work/steps$delay") - $(frames "$work/short")))
  for pair in 1 2 3; do
    read -r b _ _ bw < <(measure "$work/short" "$delay")
    read -r w _ _ ww < <(measure "$work/steps$delay" "$delay")
    echo "$b $bw $w $ww"
  done | awk -v d="$delay" -v steps="$pair_steps" '
    { rate[NR] = steps / ($3 - $1); wake[NR] = ($4 - $2) / steps }
    function median(a,   i, j, t, n) {
      n = NR
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return a[int((n + 1) / 2)]
    }
    END { printf "  -d%d: %.1f steps/s, %.2f wake-ups a step (median of %d pairs, %d steps each)\n", d, median(rate), median(wake), NR, steps }'
done
awk -v w="$wall" -v b="$base_wall" -v ww="$wakes" -v bw="$base_wakes" -v steps="$steps" 'BEGIN {
  printf "  -d99: %.2f steps/s, %.2f wake-ups a step (the tempo run above, %d steps)\n", steps / (w - b), (ww - bw) / steps, steps
}'

# The tempo table: about 3 s of steps at each -d more than the short text,
# fitted as above. -w40 is taken as 38 on the graphics screen, the width used
# here.
echo "steps per second on the graphics screen, Xvfb (README tempo table):"
for delay in 0 10 50 100 500; do
  chars=$((width + 3000 / (delay + 1) + 10))
  head -c "$chars" /dev/zero | tr '\0' 'x' >"$work/text$delay"
  steps=$(($(frames "$work/text$delay") - $(frames "$work/short")))
  read -r base_wall _ _ _ < <(measure "$work/short" "$delay")
  read -r wall _ _ _ < <(measure "$work/text$delay" "$delay")
  awk -v d="$delay" -v w="$wall" -v b="$base_wall" -v steps="$steps" \
    'BEGIN { printf "  -d%d: %.1f steps/s (%.1f ms a step)\n", d, steps / (w - b), 1000 * (w - b) / steps }'
done
