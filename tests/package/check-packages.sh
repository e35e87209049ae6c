#!/usr/bin/env bash
# Checks the Debian packages that scripts/package made (build/packages, or the folder given):
#   - their contents, control files and declared dependencies (no -dev package among them);
#   - every library the unpacked programs load (ldd, and SDL_mixer, which the game opens
#     itself) comes from a declared dependency or from what those depend on;
#   - unpacked into a temporary root (dpkg-deb -x): the game plays headless spins and draws a
#     screenshot from the unpacked assets and writes nothing beside itself, slots-sim runs, and
#     slots-server, started with the packaged configuration, answers a contribution and a
#     ranking on loopback;
#   - systemd-analyze verify finds nothing to say about the unit;
#   - as root, in a throw-away copy-on-write copy of this machine's root (overlayfs in a mount
#     namespace of its own; skipped where that cannot be made): installing, upgrading and
#     removing the server's package keep its database, purging deletes it, and the installed
#     game plays.
# Prints one "package: ok ..." line per check; exits non-zero at the first failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
debs=$(realpath "${1:-build/packages}")

fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}
ok() { echo "package: ok (${SECONDS} s): $*"; }

shopt -s nullglob
game_debs=("$debs"/jolly-reels_*.deb)
server_debs=("$debs"/jolly-reels-server_*.deb)
shopt -u nullglob
[ ${#game_debs[@]} -eq 1 ] || fail "expected one jolly-reels package in $debs"
[ ${#server_debs[@]} -eq 1 ] || fail "expected one jolly-reels-server package in $debs"
game_deb=${game_debs[0]}
server_deb=${server_debs[0]}

tmp=$(mktemp -d /tmp/slots-package-test.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- contents ------------------------------------------------------------------------------
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's#^\./#/#'; }
expect_files() {
  local deb=$1
  shift
  local listing
  listing=$(contents "$deb")
  for f in "$@"; do
    grep -qxF "$f" <<<"$listing" || fail "$(basename "$deb") lacks $f"
  done
}
expect_files "$game_deb" /usr/games/slots /usr/games/slots-sim /usr/share/applications/jolly-reels.desktop \
  /usr/share/icons/hicolor/128x128/apps/jolly-reels.png /usr/share/games/jolly-reels/machines/Game.json \
  /usr/share/games/jolly-reels/machines/Game2.json /usr/share/games/jolly-reels/machines/Game3.json \
  /usr/share/games/jolly-reels/Cards/FaceDown.png /usr/share/games/jolly-reels/machines/game/symbols/cherry.png \
  /usr/share/doc/jolly-reels/README.md
expect_files "$server_deb" /usr/bin/slots-server /lib/systemd/system/jolly-reels-server.service \
  /etc/jolly-reels/server.conf /usr/share/doc/jolly-reels-server/operations.md \
  /usr/share/jolly-reels/machines/Game.json
if contents "$game_deb" | grep -v '/$' | grep -Ev '^/usr/(games|share)/'; then
  fail "jolly-reels installs files outside /usr/games and /usr/share"
fi
if contents "$server_deb" | grep -v '/$' | grep -Ev '^/(usr/bin/slots-server|lib/systemd/system/|etc/jolly-reels/|usr/share/(doc/jolly-reels-server|jolly-reels/(web|machines))/)'; then
  fail "jolly-reels-server installs files it should not"
fi
[ "$(dpkg-deb -f "$server_deb" Package)" = jolly-reels-server ] || fail "the server package's name"
[ "$(dpkg-deb -f "$game_deb" Package)" = jolly-reels ] || fail "the game package's name"
mkdir "$tmp/control"
dpkg-deb -e "$server_deb" "$tmp/control"
grep -qxF /etc/jolly-reels/server.conf "$tmp/control/conffiles" || fail "server.conf is not a conffile"
for script in postinst prerm postrm; do
  [ -x "$tmp/control/$script" ] || fail "the server package has no executable $script"
  sh -n "$tmp/control/$script" || fail "$script is not valid sh"
done
ok "contents, conffiles and maintainer scripts"

# Package names of a Depends field, without versions, alternatives each on its own.
dep_names() { tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u; }
game_deps=$(dpkg-deb -f "$game_deb" Depends | dep_names)
server_deps=$(dpkg-deb -f "$server_deb" Depends | dep_names)
for d in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 fonts-dejavu-core libcurl4 \
  libsqlite3-0 libbox2d2 libssl3 libturbojpeg0; do
  grep -qxF "$d" <<<"$game_deps" || fail "jolly-reels does not depend on $d"
done
# The game's own server keeps SQLite only; PostgreSQL is slots-server's.
if grep -qxF libpq5 <<<"$game_deps"; then fail "jolly-reels depends on libpq5"; fi
for d in libsqlite3-0 libpq5 libssl3 libturbojpeg0 adduser; do
  grep -qxF "$d" <<<"$server_deps" || fail "jolly-reels-server does not depend on $d"
done
if grep -E -- '-dev$|^(build-essential|cmake|ninja-build|pkg-config|g\+\+|gcc)$' <<<"$game_deps $server_deps"; then
  fail "a build package is declared"
fi
ok "declared dependencies (game: $(wc -l <<<"$game_deps"), server: $(wc -l <<<"$server_deps"); no -dev package)"

# --- unpacked ------------------------------------------------------------------------------
root=$tmp/root
mkdir "$root"
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$server_deb" "$root"

# Every installed package with what it depends on, and the virtual packages it provides.
dpkg-query -W -f='${Package}\t${Depends}, ${Pre-Depends}\t${Provides}\n' >"$tmp/installed"
# The installed packages that the given ones pull in, the given ones included.
closure() {
  awk -F'\t' -v roots="$(tr '\n' ' ' <<<"$1")" '
    function names(field, out, n, parts, i, d) {
      n = split(field, parts, /[,|]/)
      for (i = 1; i <= n; i++) {
        d = parts[i]; sub(/\(.*\)/, "", d); sub(/:.*/, "", d); gsub(/[ \t]/, "", d)
        if (d != "") out = out " " d
      }
      return out
    }
    {
      deps[$1] = deps[$1] names($2)
      n = split(names($3), virtual, " ")
      for (i = 1; i <= n; i++) deps[virtual[i]] = deps[virtual[i]] " " $1
    }
    END {
      n = split(roots, queue, " ")
      for (head = 1; head <= n; head++) {
        p = queue[head]
        if (p in seen) continue
        seen[p] = 1
        print p
        m = split(deps[p], more, " ")
        for (j = 1; j <= m; j++) if (!(more[j] in seen)) queue[++n] = more[j]
      }
    }' "$tmp/installed"
}
check_libraries() {
  local program=$1 deps=$2
  shift 2
  local libs files lib
  libs=$(ldd "$program") || fail "ldd $program"
  if grep -q 'not found' <<<"$libs"; then fail "$program misses a library: $(grep 'not found' <<<"$libs")"; fi
  # The libraries ldd lists, and any the program opens itself (given by soname).
  files=$(awk '/=>/ {print $3; next} /^[[:space:]]*\// {print $1}' <<<"$libs")
  for soname in "$@"; do
    lib=$(ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64|x86_64/ {print $NF; exit}')
    [ -n "$lib" ] || fail "$soname is not installed"
    files+=$'\n'$lib
  done
  # The package of each file, looked up under each of its names across the merged /usr.
  local -A candidates=() owner=()
  local f real c line path
  for f in $files; do
    real=$(realpath "$f")
    candidates[$f]="$f $real ${f#/usr} /usr$f ${real#/usr} /usr$real"
  done
  # shellcheck disable=SC2048,SC2086
  while IFS= read -r line; do
    path=${line##*: }
    owner[$path]=$(sed -e 's/[:,].*//' <<<"${line%: *}")
  done < <(dpkg -S ${candidates[*]} 2>/dev/null || true) # one word a path: split on purpose
  local allowed pkg count=0
  allowed=$(closure "$deps")
  for f in $files; do
    pkg=""
    for c in ${candidates[$f]}; do
      if [ -n "${owner[$c]:-}" ]; then
        pkg=${owner[$c]}
        break
      fi
    done
    [ -n "$pkg" ] || fail "no package holds $f (loaded by $(basename "$program"))"
    grep -qxF "$pkg" <<<"$allowed" || fail "$f ($pkg) is not among $(basename "$program")'s dependencies"
    count=$((count + 1))
  done
  ok "$(basename "$program"): its $count libraries come from its declared dependencies"
}
check_libraries "$root/usr/games/slots" "$game_deps" libSDL2_mixer-2.0.so.0
check_libraries "$root/usr/games/slots-sim" "$game_deps"
check_libraries "$root/usr/bin/slots-server" "$server_deps"

# Nothing the programs do may write into their own tree.
find "$root" -printf '%p %s %T@\n' | sort >"$tmp/before"
unset SLOTS_ASSET_DIR SLOTS_DATA_DIR
"$root/usr/games/slots" --headless --scene Game --spins 8 --seed 7 --data-dir "$tmp/data" >"$tmp/report.json" \
  2>"$tmp/game.err" || fail "the unpacked game's headless spins: $(cat "$tmp/game.err")"
grep -q '"spins": 8' "$tmp/report.json" || fail "the headless report: $(head -c 400 "$tmp/report.json")"
[ -s "$tmp/data/settings.json" ] || fail "the game stored nothing in its data folder"
ok "the unpacked game plays 8 spins headless"

HOME=$tmp/home XDG_DATA_HOME="" "$root/usr/games/slots" --screenshot "$tmp/shot.png" --scene Game \
  2>"$tmp/shot.err" || fail "the unpacked game's screenshot: $(cat "$tmp/shot.err")"
[ "$(head -c 4 "$tmp/shot.png" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "the screenshot is no PNG"
if grep -Ei 'no picture|font .* missing|cannot be opened' "$tmp/shot.err"; then fail "the screenshot missed assets"; fi
ok "the unpacked game draws its machine from the unpacked assets and the font"

# The same program with an empty asset folder beside it fails: it reads the one it came with.
mkdir -p "$tmp/bare/usr/games" "$tmp/bare/usr/share/games/jolly-reels"
cp "$root/usr/games/slots" "$tmp/bare/usr/games/"
if "$tmp/bare/usr/games/slots" --headless --scene Game --spins 1 --seed 7 --data-dir "$tmp/bare-data" \
  >/dev/null 2>"$tmp/bare.err"; then
  fail "the game played without its assets (it read another asset folder)"
fi
grep -q "$tmp/bare/usr/share/games/jolly-reels/machines/Game.json" "$tmp/bare.err" ||
  fail "without its assets the game said: $(cat "$tmp/bare.err")"
ok "the game's assets are the ones beside it"

"$root/usr/games/slots-sim" --machine Game2 --spins 2000 --seed 3 --threads 1 --json >"$tmp/sim.json" \
  2>"$tmp/sim.err" || fail "the unpacked slots-sim: $(cat "$tmp/sim.err")"
grep -q '"rtp"' "$tmp/sim.json" || fail "slots-sim's report: $(head -c 400 "$tmp/sim.json")"
ok "the unpacked slots-sim plays 2,000 spins"

# The server with the packaged configuration; only its port and its folder are overridden.
mkdir "$tmp/state"
"$root/usr/bin/slots-server" --config "$root/etc/jolly-reels/server.conf" --port 0 --db "$tmp/state/server.db" \
  --avatars "$tmp/state/avatars" >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's#^slots-server: listening on http://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$tmp/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the unpacked server did not start: $(cat "$tmp/server.err")"
  sleep 0.1
done
[ -n "$port" ] || fail "the unpacked server printed no address"
base=http://127.0.0.1:$port/SLOTs/PHP
pot=$(curl -sS --max-time 10 -d 'name=game&add=5000&isJackpot=False' "$base/jackpot.php")
[ "$pot" = 5005000 ] || fail "the contribution answered '$pot'"
ranks=$(curl -sS --max-time 10 -d 'type=getrank&game=game&name=PACKAGED&device=package-test&exp=12&level=1&credit=100&avatar=-1' \
  "$base/Control.php")
grep -q '"PACKAGED"' <<<"$ranks" || fail "the ranking answered '$ranks'"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the unpacked server did not stop cleanly: $(cat "$tmp/server.err")"
server_pid=""
ok "the unpacked server, with the packaged configuration, answers a contribution and a ranking"
# Every option the configuration shows commented out is one the server takes (but the files and
# folders it names, which only an installed system has).
sed -E 's/^# ([a-z-]+ = )/\1/' "$root/etc/jolly-reels/server.conf" | grep -Ev '^(cert|key|web|machine-files) = ' >"$tmp/every.conf"
timeout 10 "$root/usr/bin/slots-server" --config "$tmp/every.conf" --port 0 --db "$tmp/state/every.db" \
  --avatars "$tmp/state/avatars" >"$tmp/every.out" 2>"$tmp/every.err" &
every_pid=$!
for _ in $(seq 100); do
  grep -q '^slots-server: listening on ' "$tmp/every.out" && break
  kill -0 "$every_pid" 2>/dev/null || fail "the configuration's options: $(cat "$tmp/every.err")"
  sleep 0.1
done
kill -TERM "$every_pid" 2>/dev/null || true
wait "$every_pid" || fail "the server with every option of the configuration: $(cat "$tmp/every.err")"
ok "the server takes every option the configuration shows ($(grep -cE '^[a-z-]+ = ' "$tmp/every.conf") of them)"
# Server play with the packaged configuration: the machine files come with the server package.
"$root/usr/bin/slots-server" --config "$root/etc/jolly-reels/server.conf" --server-play --port 0 \
  --db "$tmp/state/play.db" --avatars "$tmp/state/avatars" >"$tmp/play.out" 2>"$tmp/play.err" &
play_pid=$!
play_port=""
for _ in $(seq 100); do
  play_port=$(sed -n 's#^slots-server: listening on http://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$tmp/play.out")
  [ -n "$play_port" ] && break
  kill -0 "$play_pid" 2>/dev/null || fail "the unpacked server in server play did not start: $(cat "$tmp/play.err")"
  sleep 0.1
done
state=$(curl -sS --max-time 10 -d 'op=state&machine=game&device=package-player' "http://127.0.0.1:$play_port/SLOTs/PHP/play.php")
kill -TERM "$play_pid" 2>/dev/null || true
wait "$play_pid" || fail "the unpacked server in server play did not stop cleanly: $(cat "$tmp/play.err")"
grep -q '"balance":6000000' <<<"$state" || fail "server play's first state answered '$state'"
ok "the unpacked server holds the money with --server-play, by the machine files of its package"
# A misspelt option in the configuration stops the start, naming it.
sed 's/^port = /prot = /' "$root/etc/jolly-reels/server.conf" >"$tmp/misspelt.conf"
if timeout 10 "$root/usr/bin/slots-server" --config "$tmp/misspelt.conf" --port 0 --db "$tmp/state/other.db" \
  >/dev/null 2>"$tmp/misspelt.err"; then
  fail "the server started with a misspelt option"
fi
grep -q prot "$tmp/misspelt.err" || fail "a misspelt option: $(cat "$tmp/misspelt.err")"
ok "a misspelt option in the configuration stops the server's start"

find "$root" -printf '%p %s %T@\n' | sort >"$tmp/after"
diff "$tmp/before" "$tmp/after" >&2 || fail "the programs wrote into their own tree"
ok "nothing was written beside the programs"

# --- the menu entry and the unit ------------------------------------------------------------
if command -v desktop-file-validate >/dev/null; then
  said=$(desktop-file-validate "$root/usr/share/applications/jolly-reels.desktop" 2>&1) || fail "the menu entry: $said"
  [ -z "$said" ] || fail "the menu entry: $said"
  grep -qxF 'Name=Jolly Reels' "$root/usr/share/applications/jolly-reels.desktop" || fail "the menu entry's name"
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/jolly-reels.desktop")
  [ -x "$root$exec_line" ] || fail "the menu entry starts $exec_line, which the package does not hold"
  icon=$root/usr/share/icons/hicolor/128x128/apps/jolly-reels.png
  [ "$(od -An -tu1 -j12 -N12 "$icon" | tr -s ' ')" = " 73 72 68 82 0 0 0 128 0 0 0 128" ] ||
    fail "the icon is no 128 x 128 PNG picture"
  ok "the menu entry is valid and starts the packaged game; its icon is 128 x 128"
else
  echo "package: skipped: desktop-file-validate is not installed"
fi
if command -v systemd-analyze >/dev/null; then
  # Verified as installed, but with the unpacked program in ExecStart (verify wants it there).
  unit=$tmp/jolly-reels-server.service
  sed "s#^ExecStart=/usr/bin/slots-server #ExecStart=$root/usr/bin/slots-server #" \
    "$root/lib/systemd/system/jolly-reels-server.service" >"$unit"
  said=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $said"
  [ -z "$said" ] || fail "systemd-analyze verify: $said"
  ok "systemd-analyze verify finds nothing to say about the unit"
else
  echo "package: skipped: systemd-analyze is not installed"
fi

# --- a real install in a throw-away root ---------------------------------------------------
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "package: skipped: installing needs root (for a copy-on-write root of its own)"
  exit 0
fi
# The upgrade: the same package with a higher version.
mkdir "$tmp/next"
dpkg-deb -R "$server_deb" "$tmp/next/tree"
version=$(dpkg-deb -f "$server_deb" Version)
sed -i "s/^Version: .*/Version: $version.1/" "$tmp/next/tree/DEBIAN/control"
dpkg-deb -b --root-owner-group "$tmp/next/tree" "$tmp/next/server-next.deb" >/dev/null
mkdir "$tmp/cow"
cp "$game_deb" "$tmp/cow/game.deb"
cp "$server_deb" "$tmp/cow/server.deb"
cp "$tmp/next/server-next.deb" "$tmp/cow/server-next.deb"
cp tests/package/lifecycle.sh "$tmp/cow/"
set +e
unshare -m --propagation private bash tests/package/in-throwaway-root.sh "$tmp/cow" "$tmp/mounts" >"$tmp/cow.log" 2>&1
status=$?
set -e
sed 's/^/  /' "$tmp/cow.log"
if [ $status -eq 77 ]; then
  echo "package: skipped: no copy-on-write root can be made here (mount namespace, overlayfs)"
  exit 0
fi
[ $status -eq 0 ] || fail "installing, upgrading, removing and purging in a throw-away root"
ok "install, upgrade and removal keep the server's database, purging deletes it; the installed game plays"
