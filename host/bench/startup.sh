#!/usr/bin/env bash
# Start-up and memory of the desktop program against a bare WebKitGTK window:
#   startup.sh <cmake build folder> <front end folder> [pairs]
# (a) start to the sign-in form ready for typing, fresh profile;
# (b) start on a stored sign-in to the doctor's dashboard showing today's queue from a
#     seeded local service (the demo clinic with its history, and five patients waiting);
# (c) PSS of each program's whole process tree 5 s after (b) (the bare view stays open 5 s).
# With (a) comes its floor: the program's own page without its scripts (splash and style
# sheet), two frames drawn, in the bare view: what any front end behind that page costs at least.
# Each figure is a median over alternating pairs (a warm-up pair first), with the spread.
# Runs in a network namespace of its own, like the session test, so the service has the
# address the front end is built with (127.0.0.1:5080) whatever else runs here.
set -uo pipefail
build=$1 web=$2 pairs=${3:-10}
if [ "${HALVORA_BENCH_NET:-}" != private ]; then
  HALVORA_BENCH_NET=private exec unshare --map-root-user --net -- "$0" "$@"
fi
if [ -z "${HALVORA_BENCH_DISPLAY:-}" ]; then
  { ip link set lo up && ip route add default dev lo; } || { echo "no private loopback"; exit 1; }
  # The session bus's own chatter goes nowhere; the figures are on stdout.
  HALVORA_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$0" "$@" 2>/dev/null
fi
probe=$build/host/halvora_startup_probe bare=$build/host/halvora_bare_webview
out=$(mktemp -d); echo "runs in $out" >&2
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${HALVORA_BENCH_KEEP:-}" ] || rm -rf "$out"' EXIT
export NO_AT_BRIDGE=1
profile() {  # a home of its own per profile: web storage and cookies live there
  export HOME=$out/$1 XDG_DATA_HOME=$out/$1/data XDG_CACHE_HOME=$out/$1/cache XDG_CONFIG_HOME=$out/$1/config
  mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
}

mkdir -p "$out/service"
"$build/service/halvora-service" --address 127.0.0.1 --port 5080 --data-dir "$out/service" \
  --web-root "$web" --seed-demo --seed-history --token-lifetime 86400 >"$out/service.log" 2>&1 &
for _ in $(seq 100); do grep -q 'listening on' "$out/service.log" && break; sleep 0.1; done
node "$(dirname "$0")/morning_queue.mjs" 5080 || { echo "the morning's queue could not be set up"; exit 1; }

# Median and spread (min–max) of the numbers on stdin.
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f %.0f %.0f", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
# run <label> <command...>: one run; keeps its timeline line and prints its ready_ms (and pss).
run() { local label=$1; shift; "$@" 2>/dev/null | tee -a "$out/$label.log" | awk '/^ready_ms|^pss_kib/ { print $2 }'; }

profile signin
run signin "$probe" signin dr.mehta@demo.halvora.in Demo@1234 >/dev/null
[ -s "$out/signin.log" ] || { echo "the sign-in before the dashboard runs failed"; exit 1; }

for i in $(seq 0 "$pairs"); do
  profile fresh; rm -rf "$out/fresh"; profile fresh
  b=$(run bare_a "$bare"); h=$(run login "$probe" login); f=$(run floor "$bare" --floor "$web")
  profile signin
  bd=($(run bare_b "$bare" --hold)); hd=($(run dashboard "$probe" dashboard --hold))
  [ "$i" -eq 0 ] && continue  # warm-up pair
  echo "$b" >>"$out/a.bare"; echo "$h" >>"$out/a.host"; echo "$f" >>"$out/floor.host"
  echo "${bd[0]}" >>"$out/b.bare"; echo "${hd[0]}" >>"$out/b.host"
  echo "${bd[1]}" >>"$out/c.bare"; echo "${hd[1]}" >>"$out/c.host"
done

figure() {  # figure <key> <what> <unit> <budget> [<what is measured>]
  read -r bm blo bhi < <(stats <"$out/$1.bare"); read -r hm hlo hhi < <(stats <"$out/$1.host")
  awk -v w="$2" -v u="$3" -v bud="$4" -v who="${5:-program}" -v bm="$bm" -v blo="$blo" -v bhi="$bhi" \
      -v hm="$hm" -v hlo="$hlo" -v hhi="$hhi" 'BEGIN {
    printf "%s: %s %d %s (%d–%d), bare web view %d %s (%d–%d); ratio %.2fx (%s)\n", w, who, hm, u, hlo,
      hhi, bm, u, blo, bhi, hm / bm, bud == "" ? "no budget" : "budget: at most " bud "x" }'
}
echo "$pairs alternating pairs after a warm-up pair; median (min–max)"
figure a "(a) start to the sign-in form ready" ms 1.3
cp "$out/a.bare" "$out/floor.bare"
figure floor "    floor of (a)" ms "" "the page without its scripts, two frames drawn,"
figure b "(b) start on a stored sign-in to the dashboard's queue" ms 1.8
figure c "(c) PSS of the process tree 5 s after (b)" KiB 1.4
# The median run's timeline of each kind, ms since main().
for k in login dashboard; do
  echo "timeline ($k, median run):"
  grep '^timeline' "$out/$k.log" | tail -n +2 | awk '{ print $NF, $0 }' | sort -n | cut -d' ' -f3- |
    awk -v n="$pairs" 'NR == int((n + 1) / 2) { print "  " $0 }'
done
