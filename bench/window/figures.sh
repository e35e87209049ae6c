#!/usr/bin/env bash
# Window figures of the game under a virtual display (Xvfb, software rendering), measured
# from outside: CPU share idle in the lobby, idle in a machine and in auto-play (with the spins
# it played and the CPU time a spin), and the
# resident memory after visiting all three machines and coming back to the lobby.
#   bench/window/figures.sh SLOTS_BINARY [DISPLAY_NUMBER] [SECONDS]
# SPINS=N: auto-play is measured over N spins (from one stored spin to the Nth after it)
# instead of SECONDS.
# Needs xvfb and xdotool (Debian packages). Prints one "name: value" line per figure.
# GREETING=0 for builds older than the daily panel that greets the first machine of a launch
# (Escape there would leave the machine).
set -euo pipefail
bin=$1
num=${2:-77}
secs=${3:-10}
source "$(dirname "$0")/display.sh"
data=$(mktemp -d)
# Adverts off: a house advert in the lobby would take the keys this script plays with.
echo '{"advertsOff": 1}' > "$data/settings.json"
start_display "$num" "$data"
"$bin" --data-dir "$data" --seed 7 >/dev/null 2>&1 &
game=$!
sleep 3
win=$(xdotool search --sync --name . | head -1)
xdotool windowfocus "$win" 2>/dev/null || true
tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
share() {  # CPU share of one core over $secs seconds, percent
  local a b
  a=$(cpu_ticks); sleep "$secs"; b=$(cpu_ticks)
  awk -v a="$a" -v b="$b" -v t="$tick" -v s="$secs" 'BEGIN { printf "%.1f %%\n", 100 * (b - a) / t / s }'
}
key() { xdotool key --window "$win" "$@"; sleep 1.5; }
echo "idle in the lobby: $(share)"
key Return
sleep 2
[ "${GREETING:-1}" = 0 ] || key Escape  # the greeting panel of a run's first machine (Escape closes the top panel)
echo "idle in a machine: $(share)"
# Held for the two seconds that switch auto-play on (HOLD: longer for a build whose clock lagged).
xdotool keydown --window "$win" space; sleep "${HOLD:-2.6}"; xdotool keyup --window "$win" space
sleep 1
spins() { grep -o '"totalSpin": *[0-9]*' "$data/settings.json" | grep -o '[0-9]*$' || echo 0; }
if [ -n "${SPINS:-}" ]; then
  # Over a fixed number of spins, from one stored spin to the SPINS-th after it (at most
  # ten minutes): the CPU a spin, whatever the pace.
  s0=$(spins)
  while [ "$(spins)" = "$s0" ]; do sleep 0.05; done
  a=$(cpu_ticks); s0=$(spins); t0=$(date +%s.%N)
  deadline=$(( $(date +%s) + 600 ))
  while [ "$(spins)" -lt $((s0 + SPINS)) ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.05; done
  b=$(cpu_ticks); s1=$(spins); t1=$(date +%s.%N)
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
fi
if [ -z "${SPINS:-}" ]; then a=$(cpu_ticks); s0=$(spins); sleep "$secs"; b=$(cpu_ticks); s1=$(spins); fi
awk -v a="$a" -v b="$b" -v t="$tick" -v s="$secs" -v n=$((s1 - s0)) 'BEGIN {
  printf "auto-play: %.1f %%, %d spins in %.0f s (%.1f a minute), %.0f ms of CPU a spin\n", 100 * (b - a) / t / s, n, s,
    60 * n / s, (n > 0 ? 1000 * (b - a) / t / n : 0) }'
key space  # stops auto-play
sleep 4
key Escape
key Right Return; sleep 3; key Escape
key Right Return; sleep 3; key Escape
sleep 2
echo "resident after the three machines: $(awk '/VmRSS/ {printf "%.0f MB\n", $2 / 1024}' "/proc/$game/status")"
echo "threads: $(awk '/Threads/ {print $2}' "/proc/$game/status")"
