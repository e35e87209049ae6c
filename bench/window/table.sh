#!/usr/bin/env bash
# Every figure of the frame, memory and save work for two game binaries side by side, taken in
# one run under one virtual display (Xvfb, software rendering where the binary chooses it),
# measured from outside:
#   - CPU idle in the lobby, idle in a machine, in auto-play; resident memory after the three
#     machines (figures.sh);
#   - launch to the first lobby frame (first_present.c), median of paired runs in turn;
#   - saves a spin in the window (fsyncs and renames counted by frame_times.c during
#     auto-play, divided by the spins stored) and the longest frame with every fsync 15 ms
#     slower, as phone-class flash;
#   - saves a spin and spins a second of the headless runner on disk (a fresh folder a run).
#   bench/window/table.sh BEFORE_BINARY AFTER_BINARY [SECONDS] [LAUNCH_RUNS] [SAVE_SECONDS]
# (SECONDS for each CPU share, default 10; SAVE_SECONDS of auto-play for the saves and frame
# times, default 40: a spin with its landing takes a few seconds)
# Needs xvfb and xdotool. Both binaries are measured in turn for every figure, so a busy host
# slows both alike. Prints a Markdown table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
before=$1
after=$2
secs=${3:-10}
launches=${4:-9}
save_secs=${5:-40}
work=$(mktemp -d "${TMPDIR:-/tmp}/slots-table-XXXXXX")
num=179
source "$here/display.sh"
build_preload first_present "$work"
build_preload frame_times "$work"
game=
start_display "$num" "$work"
declare -A fig

fresh() {  # a data folder with adverts off (a house advert in the lobby takes the keys)
  local d="$work/data-$RANDOM$RANDOM"
  mkdir -p "$d"
  echo '{"advertsOff": 1}' > "$d/settings.json"
  echo "$d"
}
stored_spins() { grep -o '"totalSpin": *[0-9]*' "$1/settings.json" | grep -o '[0-9]*$' || echo 0; }
# Builds older than the daily panel that greets a launch's first machine have nothing to close.
greets() { if grep -q StartUpController "$1"; then echo 1; else echo 0; fi; }
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

run_launch() {  # wall milliseconds from start to the first presented frame, on a used folder
  local bin=$1 d t0
  shift
  d=$(fresh)
  [ $# -eq 0 ] || chmod -R a+rwX "$d"
  "$@" env LD_PRELOAD="$work/first_present.so" HOME="$d" "$bin" --data-dir "$d" --seed 7 >/dev/null 2>&1 || true
  t0=$(date +%s%N)
  "$@" env LD_PRELOAD="$work/first_present.so" HOME="$d" "$bin" --data-dir "$d" --seed 7 >/dev/null 2>&1 || true
  echo $(( ($(date +%s%N) - t0) / 1000000 ))
}
# Run as root, the launch is also timed as a plain user (players are): Xlib keeps its parsed
# compose table in a cache only for a plain user.
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod a+rx "$work" "$work"/*.so
fi

window_saves() {  # auto-play with 15 ms fsyncs: longest frame, frames over 20 ms, saves a spin
  local bin=$1 d out s0 s1 win
  d=$(fresh)
  out="$work/times-$RANDOM"
  FRAME_TIMES_OUT=$out FSYNC_DELAY_MS=15 LD_PRELOAD="$work/frame_times.so" \
    "$bin" --data-dir "$d" --seed 7 >/dev/null 2>&1 &
  game=$!
  sleep 3
  win=$(xdotool search --sync --pid "$game" --name . | head -1)
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key --window "$win" Return; sleep 3    # the lobby's middle card: the first machine
  [ "$(greets "$bin")" = 0 ] || { xdotool key --window "$win" Escape; sleep 1.5; }  # the greeting panel
  xdotool keydown --window "$win" space; sleep 2.6; xdotool keyup --window "$win" space
  sleep 2
  s0=$(stored_spins "$d")
  touch "$out.reset"
  sleep "$save_secs"
  s1=$(stored_spins "$d")
  cp "$out" "$out.end"
  kill "$game"; wait "$game" 2>/dev/null || true
  game=
  awk -v spins=$((s1 - s0)) '
    /^frames/ { longest = $4; over20 = $8 }
    /^fsyncs/ { f = $2; r = $4 }
    END { if (spins < 1) spins = 1
          printf "%s ms|%d|%.2f fsyncs, %.2f renames (%d spins)\n", longest, over20, f / spins, r / spins, spins }' "$out.end"
}

headless() {  # spins a second on disk, and saves a spin
  local bin=$1 d out t0 ms
  d=$(fresh)
  out="$work/headless-$RANDOM"
  t0=$(date +%s%N)
  FRAME_TIMES_OUT=$out LD_PRELOAD="$work/frame_times.so" \
    "$bin" --headless --scene Game --spins 2000 --seed 7 --balance 1e12 --data-dir "$d" >/dev/null 2>&1
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  awk -v ms="$ms" '/^fsyncs/ { printf "%.0f spins/s|%.2f fsyncs, %.2f renames\n", 2000000 / ms, $2 / 2000, $4 / 2000 }' "$out"
}

echo "launch: $launches runs of each, in turn" >&2
: > "$work/launch-before"; : > "$work/launch-after"
for _ in $(seq 1 "$launches"); do
  run_launch "$before" >> "$work/launch-before"
  run_launch "$after" >> "$work/launch-after"
done
for which in before after; do fig[launch-$which]="$(median < "$work/launch-$which") ms"; done
if [ ${#as_user[@]} -gt 0 ]; then
  : > "$work/ulaunch-before"; : > "$work/ulaunch-after"
  for _ in $(seq 1 "$launches"); do
    run_launch "$before" "${as_user[@]}" >> "$work/ulaunch-before"
    run_launch "$after" "${as_user[@]}" >> "$work/ulaunch-after"
  done
  for which in before after; do fig[ulaunch-$which]="$(median < "$work/ulaunch-$which") ms"; done
fi

for which in before after; do
  bin=${!which}
  echo "window figures: $which" >&2
  # figures.sh starts its own Xvfb on another display.
  GREETING=$(greets "$bin") "$here/figures.sh" "$bin" $((num + 1)) "$secs" > "$work/figures-$which"
  while IFS=: read -r name value; do fig[$name-$which]=${value# }; done < "$work/figures-$which"
  echo "saves in the window: $which" >&2
  IFS='|' read -r fig[longest-$which] fig[over20-$which] fig[wsaves-$which] <<< "$(window_saves "$bin")"
done

for which in before after; do : > "$work/hl-$which"; done
for _ in 1 2 3; do
  for which in before after; do
    echo "headless: $which" >&2
    headless "${!which}" >> "$work/hl-$which"
  done
done
for which in before after; do
  fig[hl-$which]="$(cut -d'|' -f1 "$work/hl-$which" | awk '{print $1}' | median) spins/s"
  fig[hsaves-$which]=$(cut -d'|' -f2 "$work/hl-$which" | tail -1)
done

row() { printf '| %s | %s | %s |\n' "$1" "${fig[$2-before]:-?}" "${fig[$2-after]:-?}"; }
echo
echo "Before: $before"
echo "After: $after"
echo "Host: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| What | Before | After |"
echo "|---|---|---|"
row "CPU, idle in the lobby (figures.sh, $secs s)" "idle in the lobby"
row "CPU, idle in a machine" "idle in a machine"
row "CPU, auto-play" "auto-play"
row "Resident memory after the three machines" "resident after the three machines"
row "Threads then" "threads"
row "Launch to first lobby frame (median of $launches)$([ ${#as_user[@]} -gt 0 ] && echo ', as root')" launch
[ ${#as_user[@]} -eq 0 ] || row "Launch to first lobby frame, as a plain user" ulaunch
row "Saves a spin in the window, auto-play" wsaves
row "Longest frame in auto-play, every fsync 15 ms slower ($save_secs s)" longest
row "Frames over 20 ms in that run" over20
row "Saves a spin, headless runner" hsaves
row "Headless runner on disk, 2,000 spins (median of 3)" hl
