#!/usr/bin/env bash
# Smoke test of the desktop program under a display and a session bus:
#   smoke.sh <halvora_automated> <halvora> <work folder>
# The test build checks itself from inside (see automation/) twice, so web
# storage is seen to survive a restart; links and navigations it hands to the
# system land in a stand-in browser that records them. Then the real program starts and stays up.
set -uo pipefail
automated=$1 real=$2 out=$3
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$0" "$@"
fi

rm -rf "$out"
home="$out/home"
mkdir -p "$home/data/applications" "$home/config" "$home/cache"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export NO_AT_BRIDGE=1

cat > "$out/stand-in-browser" <<EOF
#!/bin/sh
echo "\$1" >> "$out/handed-to-system.txt"
EOF
chmod +x "$out/stand-in-browser"
cat > "$XDG_DATA_HOME/applications/halvora-stand-in-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Stand-in browser
Exec=$out/stand-in-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
EOF
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=halvora-stand-in-browser.desktop
x-scheme-handler/https=halvora-stand-in-browser.desktop
EOF

failed=0
fail() { echo "FAIL $*"; failed=1; }

# Notifications go to the session bus; the monitor sees the call even with no
# notification service running.
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  > "$out/notifications.txt" 2>&1 &
monitor=$!
sleep 0.3

for run in 1 2; do
  echo "== test build, run $run =="
  timeout 150 "$automated" "$out/run$run" > "$out/run$run.log" 2> "$out/run$run.err"
  code=$?
  cat "$out/run$run.log"
  [ "$code" -eq 0 ] || fail "run $run ended with $code (stderr in $out/run$run.err)"
  grep -q '^event loop ended with 0$' "$out/run$run.log" || fail "run $run: closing the window did not end the program"
  grep -q "^storage runs=$run\$" "$out/run$run.log" || fail "run $run: web storage did not count $run runs"
done

sleep 1
kill "$monitor" 2>/dev/null
[ "$(grep -c 'string "smoke test"' "$out/notifications.txt")" -eq 2 ] ||
  fail "the page's notifications did not reach org.freedesktop.Notifications once per run"
handed=$(cat "$out/handed-to-system.txt" 2>/dev/null)
[ "$(grep -c '^https://example.com/halvora-smoke$' <<<"$handed")" -eq 2 ] ||
  fail "the https link was not handed to the system once per run: ${handed:-nothing}"
for left in plain assigned; do
  [ "$(grep -c "^https://example.com/halvora-$left\$" <<<"$handed")" -eq 2 ] ||
    fail "the $left navigation to a web address was not handed to the system once per run: ${handed:-nothing}"
done
grep -q '^file:' <<<"$handed" && fail "a file: address was handed to the system"
grep -q '^data:' <<<"$handed" && fail "a data: address was handed to the system"

echo "== the program itself =="
"$real" > "$out/real.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -d "$XDG_DATA_HOME/com.dunmere.halvora/webview" ] && break
  sleep 0.1
done
sleep 2
if kill -0 "$pid" 2>/dev/null; then
  echo "ok the program starts and keeps running"
  kill "$pid"
  wait "$pid" 2>/dev/null
else
  fail "the program ended on its own: $(cat "$out/real.log")"
fi
[ -d "$XDG_DATA_HOME/com.dunmere.halvora/webview" ] || fail "no web storage in the user's data folder"

[ "$failed" -eq 0 ] && echo "smoke test passed; screenshots in $out/run1"
exit "$failed"
