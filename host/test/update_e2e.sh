#!/usr/bin/env bash
# End-to-end test of application updates with the real program under a display:
#   update_e2e.sh <halvora_automated> <halvora_automated_next> <its version> <halvora-service>
#                 <scripts/release> <work folder>
# A copy of the test build stands for the installed program. The release script signs the test
# build of the next version with a key pair made for this run and puts it into a local
# service's releases folder. First the package is altered after signing: the banner appears,
# "Update" is refused and the installed program stays as it was. Then the intact package: the
# program installs it, starts it in its place and ends; the new version runs and is offered
# nothing newer.
set -uo pipefail
old=$1 next=$2 version=$3 service=$4 release=$5 out=$6
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out/home/data" "$out/home/config" "$out/home/cache" "$out/program" "$out/service"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config"
export XDG_CACHE_HOME="$out/home/cache" NO_AT_BRIDGE=1
# The secret key never lands in the repository's folders, not even in the build tree.
keys=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$keys"
}
trap cleanup EXIT

failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok $*"; }

"$service" --address 127.0.0.1 --port 0 --data-dir "$out/service" > "$out/service.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/service.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL the service did not start: $(cat "$out/service.log")"; exit 1; }
base="http://127.0.0.1:$port/api"

if ! "$release" "$version" --new-key --key "$keys/release.key" --program "$next" --data "$out/service" \
  --base-url "$base" --notes "Test release" > "$out/release.log" 2>&1; then
  echo "FAIL the release script: $(cat "$out/release.log")"
  exit 1
fi
key=$(base64 -w0 "$keys/release.pub")
package="$out/service/releases/halvora-$version-linux-$(uname -m)"
[ -f "$package" ] && [ -f "$package.json" ] || { echo "FAIL the release script wrote no package"; exit 1; }
cp "$package" "$out/intact-package"

program="$out/program/halvora"
cp "$old" "$program"

# Runs the installed program until it ends; the log gathers the new version's output too.
run() {
  local name=$1 expect=$2
  timeout 120 "$program" "$out/$name" --update "$base" "$key" "$version" "$expect" > "$out/$name.log" 2> "$out/$name.err"
}

echo "== a package altered after signing is refused =="
# One byte past the program's headers.
printf '\x00' | dd of="$package" bs=1 seek=4096 conv=notrunc status=none
cmp -s "$package" "$out/intact-package" && fail "the package was not altered"
run refused refused
code=$?
cat "$out/refused.log"
[ "$code" -eq 0 ] || fail "the refused run ended with $code (stderr in $out/refused.err)"
cmp -s "$program" "$old" && ok "the installed program is unchanged" || fail "the installed program changed"
[ "$(ls -A "$out/program")" = "halvora" ] && ok "nothing was left beside it" ||
  fail "files beside the program: $(ls -A "$out/program")"

echo "== the intact package is installed and started =="
cp "$out/intact-package" "$package"
run installed installed
code=$?
[ "$code" -eq 0 ] || fail "the old version ended with $code (stderr in $out/installed.err)"
# The new version runs detached, writing to the same log; it closes its window when done.
for _ in $(seq 600); do
  [ "$(grep -c '^event loop ended' "$out/installed.log")" -ge 2 ] && break
  sleep 0.1
done
new_pid=$(sed -n "s/^pid \([0-9]*\) runs version $version\$/\1/p" "$out/installed.log")
[ -n "$new_pid" ] && pids+=("$new_pid")
cat "$out/installed.log"
grep -q '^ok the program ended to let the new version run$' "$out/installed.log" ||
  fail "the old version did not end for the new one"
grep -q "^pid [0-9]* runs version $version\$" "$out/installed.log" || fail "version $version did not start"
grep -q "^ok the program reports version $version to the page\$" "$out/installed.log" ||
  fail "the new version did not report $version"
grep -q '^FAIL' "$out/installed.log" && fail "a check of the installed run failed"
[ "$(grep -c '^event loop ended with 0$' "$out/installed.log")" -eq 2 ] ||
  fail "the new version did not run to its end"
cmp -s "$program" "$next" && ok "the installed program is the new version" || fail "the program file is not the new version"
[ -x "$program" ] || fail "the installed program is not executable"
[ "$(ls -A "$out/program")" = "halvora" ] || fail "files beside the program: $(ls -A "$out/program")"

[ "$failed" -eq 0 ] && echo "update test passed; screenshots in $out/refused and $out/installed"
exit "$failed"
