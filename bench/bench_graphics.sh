#!/usr/bin/env bash
# Tempo and CPU share of the graphics screen at -d99 (100 ms a step) over
# 200 steps, in a real window on its own Xvfb, with a text whose picture
# changes at every step (words, not one letter over and over, which would
# leave nothing to send). The tempo is fitted on two texts that end the same
# way, a short one and one 200 characters longer:
# their start, scroll-out, closing pause and close cost the same, so the
# difference is the extra steps alone. Prints
#   tempo_ratio: measured time per step / 100 ms (1.00 to 1.05 is on tempo)
#   cpu_share:   CPU time / wall time of the run (below 0.02 is idle enough)
# then steps per second and wake-ups (voluntary context switches) per step
# at -d0, -d9 and -d99 (targets 990, 99.5 and at most 2 wake-ups a step at
# -d99); each figure the median of three interleaved pairs of runs. Then
# the README's tempo table: steps per second for a few -d values. Last, the
# system calls a step at -d99 (strace -f -c, fitted the same way; target at
# most 4).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
qel="$build/qel"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

exec 3>"$work/display"
# -noreset: each run is the server's only client, and a server that starts
# afresh as it leaves could refuse the next one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.02; done
export DISPLAY=":$(head -1 "$work/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

width=38
# A text of N characters of words, whose last characters are the same for
# every N: texts of it end the same way.
text_of() {
  awk -v n="$1" 'BEGIN {
    while (length(s) < n) s = s "Fresh bread and coffee, open every day from seven. "
    printf "%s", substr(s, length(s) - n + 1)
  }'
}
text_of "$width" >"$work/short"
text_of "$((width + ${BENCH_STEPS:-200}))" >"$work/text"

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

# Three interleaved pairs of runs, the short text and `$1` at -d`$2`, `$3`
# steps apart; per pair: wall of each, CPU of the longer, wake-ups of each.
pairs() {
  for _ in 1 2 3; do
    read -r b _ _ bw < <(measure "$work/short" "$2")
    read -r w u s ww < <(measure "$1" "$2")
    echo "$b $bw $w $ww $u $s"
  done
}
# The medians of the pairs' figures: steps per second, ms a step, wake-ups a
# step, CPU share of the longer run.
medians() {
  awk -v steps="$1" '
    { rate[NR] = steps / ($3 - $1); wake[NR] = ($4 - $2) / steps; cpu[NR] = ($5 + $6) / $3 }
    function median(a,   i, j, t) {
      for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return a[int((NR + 1) / 2)]
    }
    END { printf "%.2f %.3f %.2f %.4f\n", median(rate), 1000 / median(rate), median(wake), median(cpu) }'
}

read -r rate99 ms99 wake99 cpu99 < <(pairs "$work/text" 99 | medians "$steps")
awk -v ms="$ms99" -v cpu="$cpu99" -v steps="$steps" 'BEGIN {
  printf "graphics -d99: %.1f ms per step over %d steps (median of 3 pairs)\n", ms, steps
  printf "tempo_ratio: %.3f (limit 1.05, never below 1.00)\n", ms / 100
  printf "cpu_share: %.4f (limit 0.02)\n", cpu
}'

# Steps per second and wake-ups per step, fitted as above, on 10 s of extra
# steps (the start of a run varies by some tens of milliseconds).
echo "graphics steps per second and wake-ups per step (Xvfb; targets: 990, 99.5; at most 2 wake-ups at -d99):"
for delay in 0 9; do
  extra=$((10000 / (delay + 1)))
  text_of "$((width + extra))" >"$work/steps$delay"
  pair_steps=$(($(frames "$work/steps$delay") - $(frames "$work/short")))
  read -r rate _ wake _ < <(pairs "$work/steps$delay" "$delay" | medians "$pair_steps")
  printf "  -d%d: %s steps/s, %s wake-ups a step (median of 3 pairs, %d steps each)\n" "$delay" "$rate" "$wake" "$pair_steps"
done
printf "  -d99: %s steps/s, %s wake-ups a step (the tempo runs above, %d steps each)\n" "$rate99" "$wake99" "$steps"

# The tempo table: about 3 s of steps at each -d more than the short text,
# fitted as above. -w40 is taken as 38 on the graphics screen, the width used
# here.
echo "steps per second on the graphics screen, Xvfb (README tempo table):"
for delay in 0 10 50 100 500; do
  chars=$((width + 3000 / (delay + 1) + 10))
  text_of "$chars" >"$work/text$delay"
  steps=$(($(frames "$work/text$delay") - $(frames "$work/short")))
  read -r base_wall _ _ _ < <(measure "$work/short" "$delay")
  read -r wall _ _ _ < <(measure "$work/text$delay" "$delay")
  awk -v d="$delay" -v w="$wall" -v b="$base_wall" -v steps="$steps" \
    'BEGIN { printf "  -d%d: %.1f steps/s (%.1f ms a step)\n", d, steps / (w - b), 1000 * (w - b) / steps }'
done

# System calls a step at -d99: the calls of a run of the longer text less
# those of the short one, over the steps between them.
if command -v strace >/dev/null; then
  calls() {
    strace -f -c -o "$work/strace" "$qel" -g -d99 -w$width "$1" >/dev/null </dev/null
    awk '$NF == "total" { print $4 }' "$work/strace"  # % time, seconds, usecs/call, calls
  }
  text_of "$((width + 100))" >"$work/calls"
  call_steps=$(($(frames "$work/calls") - $(frames "$work/short")))
  long_calls=$(calls "$work/calls")
  short_calls=$(calls "$work/short")
  awk -v l="$long_calls" -v s="$short_calls" -v n="$call_steps" \
    'BEGIN { printf "graphics system calls a step at -d99: %.2f (%d calls over %d steps; target at most 4)\n", (l - s) / n, l - s, n }'
else
  echo "graphics system calls a step: strace is not installed, not measured"
fi
