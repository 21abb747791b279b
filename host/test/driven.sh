#!/usr/bin/env bash
# Runs one of the host's driven tests: the test build of the desktop program, driven from outside
# through WebKitWebDriver by a node script (see webdriver.mjs), against a local service with the
# demo data.
#   driven.sh <script.mjs> <halvora_automated> <halvora-service> <front end folder> <work folder>
# Like host_session, it runs in a network namespace of its own (the service owns port 5080, the
# address the front end is built with) with its own display and session bus.
set -uo pipefail
script=$1 automated=$2 service=$3 web=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
if [ "${HALVORA_ROAD_TEST_NET:-}" != private ]; then
  command -v unshare >/dev/null || { echo "FAIL unshare (util-linux) is needed for a private network"; exit 1; }
  HALVORA_ROAD_TEST_NET=private exec unshare --map-root-user --net -- "$0" "$@"
fi
if [ -z "${HALVORA_ROAD_TEST_DISPLAY:-}" ]; then
  # A default route too: without one the engine reports the machine offline.
  { ip link set lo up && ip route add default dev lo; } ||
    { echo "FAIL cannot bring up the loopback of the private network"; exit 1; }
  HALVORA_ROAD_TEST_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out/home/data" "$out/home/config" "$out/home/cache" "$out/service" "$out/shots"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config"
export XDG_CACHE_HOME="$out/home/cache" NO_AT_BRIDGE=1
# GTK's own file printer only, for the program and its web process alike: the web process lists
# the printers before every print, and a print server that never answers (none runs in this
# network) would hold that list, and the print, back.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-print-backends=file\n' > "$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT

"$service" --address 127.0.0.1 --port 5080 --data-dir "$out/service" --web-root "$web" --seed-demo \
  > "$out/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q 'listening on http://127\.0\.0\.1:5080' "$out/service.log" && break
  sleep 0.1
done
grep -q 'listening on http://127\.0\.0\.1:5080' "$out/service.log" ||
  { echo "FAIL the service did not start: $(cat "$out/service.log")"; exit 1; }

WebKitWebDriver --port=4444 > "$out/webdriver.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -sf http://127.0.0.1:4444/status >/dev/null && break
  sleep 0.1
done

timeout ${HALVORA_ROAD_TIMEOUT:-300} node "$here/$script" "$automated" "$out"
code=$?
[ "$code" -eq 0 ] && echo "$script passed; screenshots in $out/shots"
exit "$code"
