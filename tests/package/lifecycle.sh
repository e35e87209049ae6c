#!/usr/bin/env bash
# The packages' life on a machine, run as root in a throw-away root (in-throwaway-root.sh):
# install both, run the installed server as its service would (its user, its configuration; no
# systemd here) and the installed game, upgrade, remove, reinstall and purge the server, and
# check at each step what happened to its database and its configuration.
set -euo pipefail
cd /tmp
export DEBIAN_FRONTEND=noninteractive
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
state=/var/lib/jolly-reels
conf=/etc/jolly-reels/server.conf
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true' EXIT

# Starts the installed server as the user jolly-reels with the installed configuration (on a
# free port), posts one contribution of 5,000 to "game", stops it and prints the pot it answered.
contribute() {
  setpriv --reuid=jolly-reels --regid=jolly-reels --init-groups /usr/bin/slots-server --config "$conf" --port 0 >server.out 2>server.err &
  server_pid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's#^slots-server: listening on http://127\.0\.0\.1:\([0-9]*\)$#\1#p' server.out)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the installed server did not start: $(cat server.err)"
    sleep 0.1
  done
  [ -n "$port" ] || fail "the installed server printed no address"
  curl -sS --max-time 10 -d 'name=game&add=5000&isJackpot=False' "http://127.0.0.1:$port/SLOTs/PHP/jackpot.php"
  kill -TERM "$server_pid"
  wait "$server_pid" || fail "the installed server did not stop cleanly: $(cat server.err)"
  server_pid=""
}
expect_pot() {
  local pot
  pot=$(contribute)
  [ "$pot" = "$1" ] || fail "$2: the pot is '$pot', not $1"
}

dpkg -i server.deb game.deb >dpkg.log 2>&1 || fail "dpkg -i: $(cat dpkg.log)"
getent passwd jolly-reels >/dev/null || fail "no user jolly-reels"
[ "$(stat -c %U:%a "$state")" = jolly-reels:750 ] || fail "$state is $(stat -c %U:%a "$state")"
[ -L /etc/systemd/system/multi-user.target.wants/jolly-reels-server.service ] || fail "the service is not enabled"
said=$(systemd-analyze verify /lib/systemd/system/jolly-reels-server.service 2>&1) || fail "verify: $said"
[ -z "$said" ] || fail "systemd-analyze verify: $said"
expect_pot 5005000 "installed"
[ -s "$state/server.db" ] || fail "no database in $state"
echo "installed: the server writes $state/server.db as jolly-reels"

echo "# the operator's own line" >>"$conf"
dpkg -i server-next.deb >dpkg.log 2>&1 || fail "the upgrade: $(cat dpkg.log)"
grep -qxF "# the operator's own line" "$conf" || fail "the upgrade replaced the operator's configuration"
expect_pot 5010000 "upgraded"
echo "upgraded: the database and the operator's configuration stay"

dpkg -r jolly-reels-server >dpkg.log 2>&1 || fail "dpkg -r: $(cat dpkg.log)"
[ ! -e /usr/bin/slots-server ] || fail "removing left the program"
[ -s "$state/server.db" ] || fail "removing deleted the database"
[ -f "$conf" ] || fail "removing deleted the configuration"
dpkg -i server-next.deb >dpkg.log 2>&1 || fail "installing again: $(cat dpkg.log)"
expect_pot 5015000 "installed again"
echo "removed and installed again: the database stays"

dpkg -P jolly-reels-server >dpkg.log 2>&1 || fail "dpkg -P: $(cat dpkg.log)"
[ ! -e "$state" ] || fail "purging left $state"
[ ! -e "$conf" ] || fail "purging left $conf"
echo "purged: $state and $conf are gone"

/usr/games/slots --headless --scene Game3 --spins 3 --seed 5 --data-dir /tmp/player >report.json 2>game.err ||
  fail "the installed game: $(cat game.err)"
grep -q '"spins": 3' report.json || fail "the installed game's report: $(head -c 300 report.json)"
dpkg -P jolly-reels >dpkg.log 2>&1 || fail "dpkg -P jolly-reels: $(cat dpkg.log)"
[ ! -e /usr/share/games/jolly-reels ] || fail "purging the game left its assets"
echo "the installed game plays, and purging it leaves nothing"
