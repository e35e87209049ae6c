#!/usr/bin/env bash
# Frame times of the window while the bonus games play, with slow storage, for one or more game
# binaries in turn under one virtual display (Xvfb, software rendering), measured from outside
# by the preload frame_times.c. Each binary plays, from a fresh data folder holding a treasure
# pick to play, three stretches, each counted on its own:
#   treasure  the CHEST button, then the five chests one by one
#   coins     the COINS panel, then its SPIN (Space) a few times
#   risk      spins; after each, RISK, RED and COLLECT (clicks that miss when no win was offered)
#   [STRETCHES="treasure coins risk"] bench/window/bonus_frame_times.sh FSYNC_MS SLOTS_BINARY [SLOTS_BINARY ...]
# Needs xvfb and xdotool. Prints, per binary and stretch, the preload's figures (frames, the
# longest, how many over 10 and 20 ms, a histogram in milliseconds, fsyncs and renames).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fsync=$1
shift
stretches=${STRETCHES:-treasure coins risk}
wants() { [[ " $stretches " == *" $1 "* ]]; }
work=$(mktemp -d)
source "$here/display.sh"
build_preload frame_times "$work"
num=79
start_display "$num" "$work"

# A click at a point of the 800 × 480 layout (y down), scaled to the window.
click() {
  local x=$1 y=$2 w h
  eval "$(xdotool getwindowgeometry --shell "$win")"
  w=$WIDTH h=$HEIGHT
  xdotool mousemove --window "$win" $((x * w / 800)) $((y * h / 480)) click 1
}
stretch() {  # the figures since the last reset, under a name; starts a new count
  sleep 1.2  # the preload rewrites its file about once a second
  echo "  $1: $(tr '\n' ' ' <"$out")"
  touch "$out.reset"
  sleep 1.2
}

for bin in "$@"; do
  data="$work/data-$RANDOM"
  mkdir -p "$data"
  cat >"$data/settings.json" <<'EOF'
{"mm": "100000000", "treasurePick": "{\"machine\":\"game\",\"chests\":[200000,300000,400000,500000,600000],\"opened\":0}"}
EOF
  out="$work/times-$RANDOM"
  FRAME_TIMES_OUT=$out FSYNC_DELAY_MS=$fsync LD_PRELOAD="$work/frame_times.so" \
    "$bin" --data-dir "$data" --seed 7 --scene Game --software >/dev/null 2>&1 &
  game=$!
  sleep 3
  win=$(xdotool search --sync --pid "$game" --name . | head -1)
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key --window "$win" Escape; sleep 1  # the greeting panel of a first start
  echo "$bin (fsync +$fsync ms):"
  touch "$out.reset"; sleep 1.2

  if wants treasure; then
    click 747 268; sleep 1.5  # CHEST
    for x in 152 276 400 524 648; do click "$x" 270; sleep 0.8; done
    sleep 4
    stretch treasure
  fi
  if wants coins; then
    click 53 180; sleep 1.5  # COINS
    for _ in 1 2 3 4; do xdotool key --window "$win" space; sleep 6; done
    xdotool key --window "$win" Escape; sleep 1
    stretch coins
  fi
  if wants risk; then
    for _ in 1 2 3 4 5 6 7 8; do
      xdotool key --window "$win" space; sleep 4.5
      click 747 312; sleep 1  # RISK, when a win offers it
      click 160 389; sleep 3  # RED
      click 640 389; sleep 1.5  # COLLECT
    done
    stretch risk
  fi
  echo "  saved: $(grep -o '"totalSpin": [0-9]*' "$data/settings.json" || true)" \
    "$(grep -o '"mm": "[^"]*"' "$data/settings.json" || true) $(grep -o '"COINS_COUNT": [0-9]*' "$data/settings.json" || true)"
  kill "$game"; wait "$game" 2>/dev/null || true
  game=
done
