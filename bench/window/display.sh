# Sourced by the window figure scripts. `start_display NUM SCRATCH` starts Xvfb on :NUM for the
# game (software rendering, no sound device) and, at exit, stops the game (`$game`, when set)
# and Xvfb and removes the folder SCRATCH. `build_preload NAME DIR` compiles NAME.c beside
# this file into DIR/NAME.so.
display_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

build_preload() {
  cc -O2 -shared -fPIC -o "$2/$1.so" "$display_here/$1.c" -ldl
}

start_display() {
  display_scratch=$2
  export DISPLAY=:$1 SDL_AUDIODRIVER=dummy
  Xvfb ":$1" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  display_xvfb=$!
  trap stop_display EXIT
  sleep 1
}

stop_display() {
  kill "${game:-}" 2>/dev/null || true
  kill "$display_xvfb" 2>/dev/null || true
  rm -rf "$display_scratch"
}
