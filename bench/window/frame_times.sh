#!/usr/bin/env bash
# Frame times of the window in auto-play with slow storage, for one or more game binaries in
# turn under one virtual display (Xvfb, software rendering), measured from outside by the
# preload frame_times.c (built here with cc).
#   bench/window/frame_times.sh FSYNC_MS SECONDS SLOTS_BINARY [SLOTS_BINARY ...]
# Needs xvfb and xdotool. Prints one line per binary: frames, the longest, how many over 10 and
# 20 ms, and a histogram in milliseconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fsync=$1
secs=$2
shift 2
work=$(mktemp -d)
source "$here/display.sh"
build_preload frame_times "$work"
num=78
start_display "$num" "$work"
for bin in "$@"; do
  data="$work/data-$RANDOM"
  mkdir -p "$data"
  out="$work/times-$RANDOM"
  FRAME_TIMES_OUT=$out FSYNC_DELAY_MS=$fsync LD_PRELOAD="$work/frame_times.so" \
    "$bin" --data-dir "$data" --seed 7 --scene Game --software >/dev/null 2>&1 &
  game=$!
  sleep 3
  win=$(xdotool search --sync --pid "$game" --name . | head -1)
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key --window "$win" Escape; sleep 1  # the greeting panel of a first start
  xdotool keydown --window "$win" space; sleep 2.6; xdotool keyup --window "$win" space
  sleep 1
  touch "$out.reset"
  sleep "$secs"
  echo "$bin (fsync +$fsync ms, about ${secs} s of auto-play):"
  cat "$out"
  echo "spins saved: $(grep -o '"totalSpin": [0-9]*' "$data/settings.json" || true)"
  kill "$game"; wait "$game" 2>/dev/null || true
  game=
done
