#!/usr/bin/env bash
# Sign-in renewal across sites with the real program under a display:
#   session_e2e.sh <halvora_automated> <halvora-service> <front end folder> <work folder>
# The page lives at halvora://localhost and the service at http://127.0.0.1:5080 (the address
# the front end is built with): different sites, so the refresh cookie travels cross-site. The
# test runs in a network namespace of its own, so its service has that port to itself whatever
# else runs on this machine; the display and session bus are started inside it too (their
# abstract sockets belong to the namespace). The test build signs in as a demo doctor against a
# service whose tokens live 10 s, waits past that, acts, and must still be signed in; the
# service must have rotated the refresh cookie of that sign-in. Then the test build starts again
# on the web storage and cookies that run left, and nobody signs in: it must open the doctor's
# dashboard, never showing the sign-in form, and renew the stored sign-in. (A fresh profile
# opening on /login is the smoke test's first check.)
set -uo pipefail
automated=$1 service=$2 web=$3 out=$4
lifetime=10
if [ "${HALVORA_SESSION_TEST_NET:-}" != private ]; then
  command -v unshare >/dev/null || { echo "FAIL unshare (util-linux) is needed for a private network"; exit 1; }
  HALVORA_SESSION_TEST_NET=private exec unshare --map-root-user --net -- "$0" "$@"
fi
if [ -z "${HALVORA_SESSION_TEST_DISPLAY:-}" ]; then
  # A default route too: without one the engine reports the machine offline (navigator.onLine),
  # and the page says so.
  { ip link set lo up && ip route add default dev lo; } ||
    { echo "FAIL cannot bring up the loopback of the private network"; exit 1; }
  HALVORA_SESSION_TEST_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out/home/data" "$out/home/config" "$out/home/cache" "$out/service"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config"
export XDG_CACHE_HOME="$out/home/cache" NO_AT_BRIDGE=1
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT

failed=0
fail() { echo "FAIL $*"; failed=1; }

"$service" --address 127.0.0.1 --port 5080 --data-dir "$out/service" --web-root "$web" --seed-demo \
  --token-lifetime "$lifetime" > "$out/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q 'listening on http://127\.0\.0\.1:5080' "$out/service.log" && break
  sleep 0.1
done
grep -q 'listening on http://127\.0\.0\.1:5080' "$out/service.log" ||
  { echo "FAIL the service did not start: $(cat "$out/service.log")"; exit 1; }

timeout 150 "$automated" "$out/run" --session dr.mehta@demo.halvora.in Demo@1234 "$lifetime" \
  http://127.0.0.1:5080/login > "$out/run.log" 2> "$out/run.err"
code=$?
cat "$out/run.log"
[ "$code" -eq 0 ] || fail "the test build ended with $code (stderr in $out/run.err)"
grep -q '^FAIL' "$out/run.log" && fail "a check of the signed-in run failed"

# The service's side: the refresh cookie of this sign-in was presented and replaced, before
# and after the first token expired.
rotated=$(sqlite3 "$out/service/halvora.db" \
  "SELECT count(*) FROM refresh_tokens r JOIN users u ON u.id = r.user_id
   WHERE u.email = 'dr.mehta@demo.halvora.in' AND r.rotated_at IS NOT NULL" 2>&1)
if [[ $rotated =~ ^[0-9]+$ ]] && [ "$rotated" -ge 2 ]; then
  echo "ok the service rotated the refresh cookie $rotated times"
else
  fail "the service did not rotate the refresh cookie twice: $rotated"
fi

# Started again on what the first run left: the stored sign-in opens the home page. Only
# after a sound first run, whose stored sign-in this one needs.
if [ "$failed" -eq 0 ]; then
  echo "== the test build again, on the stored sign-in =="
  timeout 90 "$automated" "$out/restart" --restored > "$out/restart.log" 2> "$out/restart.err"
  code=$?
  cat "$out/restart.log"
  [ "$code" -eq 0 ] || fail "the restarted test build ended with $code (stderr in $out/restart.err)"
  grep -q '^FAIL' "$out/restart.log" && fail "a check of the restarted run failed"
else
  echo "FAIL the restart on the stored sign-in was not tried: the first run failed"
fi

[ "$failed" -eq 0 ] && echo "session test passed; screenshots in $out/run and $out/restart"
exit "$failed"
