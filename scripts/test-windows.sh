#!/usr/bin/env bash
# The Windows program's tests under Wine: the native test tables (veltrin-tests.exe), the
# single instance, the start without a WebView2 runtime and, when it is built, the installer.
# Everything runs in a Wine prefix of its own, made afresh for this run, with its own trash.
set -euo pipefail
cd "$(dirname "$0")/.."
# One virtual display for the whole run: the window is created in one of the tests.
if [[ -z ${VELTRIN_WINE_DISPLAY:-} ]]; then
  VELTRIN_WINE_DISPLAY=1 exec xvfb-run -a bash "$0" "$@"
fi
root=$PWD
out=build/windows
work=$(mktemp -d /tmp/veltrin-wine.XXXXXX)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
export XDG_DATA_HOME=$work/data             # the trash Wine's recycle bin maps to
other_volume=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n $other_volume ]] && rm -rf "$other_volume"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$XDG_DATA_HOME/Trash/files"

# The program is a windowed one and needs no DLL beyond the system's own.
headers=$(x86_64-w64-mingw32-objdump -p "$out/veltrin.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { echo "veltrin.exe is not a GUI program"; exit 1; }
if grep -i 'DLL Name:' <<<"$headers" | grep -viE ' (kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|msvcrt)\.dll$'; then
  echo "veltrin.exe needs a DLL that does not come with Windows"
  exit 1
fi

started=$SECONDS
wineboot -i >/dev/null 2>&1
wineserver -w
echo "Wine prefix ready in $((SECONDS - started)) s"

# A folder on another file system for the move that has to copy (tmpfs in /dev/shm).
if [[ -d /dev/shm && $(stat -c %d /dev/shm) != $(stat -c %d "$work") ]]; then
  other_volume=$(mktemp -d /dev/shm/veltrin-volume.XXXXXX)
  export VELTRIN_TEST_OTHER_VOLUME=$(winepath -w "$other_volume")
fi
export VELTRIN_TEST_TRASH_FILES=$(winepath -w "$XDG_DATA_HOME/Trash/files")

echo "== veltrin-tests.exe"
(cd "$out" && wine ./veltrin-tests.exe --gtest_brief=1)

echo "== single instance: a second start hands over and ends"
folder=$work/notes
mkdir -p "$folder"
# Runs a receiving first instance, a second start with the arguments given from $folder, and
# checks the second ended with 0; the first's log is left in $log.
hand_over() {
  log=$work/hand-over-$RANDOM.log
  wine "$out/veltrin.exe" --instance-only="$(winepath -w "$log")" &
  local first=$!
  for _ in $(seq 100); do
    grep -qs '"ready"' "$log" && break
    sleep 0.1
  done
  grep -qs '"ready"' "$log" || { echo "the first instance did not start"; exit 1; }
  (cd "$folder" && timeout 30 wine "$root/$out/veltrin.exe" "$@")
  timeout 30 tail --pid="$first" -f /dev/null
  wait "$first"
}
check_log() {
  node -e '
    const fs = require("fs");
    const [log, folder, expected] = process.argv.slice(1);
    const lines = fs.readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    const fail = (m) => { console.error(m, JSON.stringify(lines)); process.exit(1); };
    const handOver = lines.find((l) => l.argv);
    if (!handOver || handOver.cwd.toLowerCase() !== folder.toLowerCase()) fail("no hand-over with the folder");
    if (!lines.some((l) => l.present)) fail("the window was not asked to come forward");
    const events = lines.filter((l) => l.event);
    if (!expected) {
      if (events.length) fail("an event without a path");
      console.log("no path: the window comes forward, no event");
    } else {
      if (events.length !== 1 || events[0].event !== "open-path" ||
          events[0].payload.toLowerCase() !== expected.toLowerCase()) fail("no open-path");
      console.log("first instance got", events[0].payload);
    }
  ' "$log" "$(winepath -w "$folder")" "${1:-}"
}
hand_over notes.md
check_log "$(winepath -w "$folder")\\notes.md"
hand_over --some-option
check_log ""

echo "== no WebView2 runtime: exit 101"
set +e
stderr=$(wine "$out/veltrin.exe" --no-message-box notes.md 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 101 ]] || { echo "exit status $status, expected 101"; exit 1; }
grep -q "error while running the application" <<<"$stderr" || { echo "no message: $stderr"; exit 1; }
echo "exit 101: ${stderr//$'\n'/ }"

echo "== a runtime recorded but no WebView2 loader: the window opens, the start fails (101)"
runtime_key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
wine reg add "$runtime_key" /v pv /d 120.0.0.0 /f >/dev/null 2>&1
set +e
stderr=$(timeout 60 wine "$out/veltrin.exe" --no-message-box 2>&1 >/dev/null)
status=$?
set -e
wine reg delete 'HKCU\Software\Microsoft\EdgeUpdate' /f >/dev/null 2>&1
[[ $status -eq 101 ]] || { echo "exit status $status, expected 101: $stderr"; exit 1; }
grep -q "WebView2Loader.dll" <<<"$stderr" || { echo "the loader is not named: $stderr"; exit 1; }
echo "exit 101: ${stderr//$'\n'/ }"

echo "== installer: a silent install and uninstall leave no trace"
snapshot() {
  wine reg export HKCU "$work/hkcu.reg" /y >/dev/null 2>&1
  wineserver -w
  # The export is UTF-16; what changes by itself between two runs (window positions, times)
  # is left out of the comparison.
  iconv -f UTF-16LE -t UTF-8 "$work/hkcu.reg" | tr -d '\r' | grep -v '^#time=' >"$1.reg"
  (cd "$WINEPREFIX/drive_c" && find . -path './users/*/Temp' -prune -o -print | sort) >"$1.files"
}
snapshot "$work/before"
wine "$out/veltrin-setup.exe" /S
wineserver -w
installed=$(find "$WINEPREFIX/drive_c/users" -path '*AppData/Local/Programs/veltrin/veltrin.exe' | head -1)
[[ -n $installed ]] || { echo "veltrin.exe was not installed"; exit 1; }
find "$WINEPREFIX/drive_c/users" -name veltrin.lnk | grep -q 'Start Menu/Programs' ||
  { echo "no Start menu entry"; exit 1; }
for key in 'HKCU\Software\Classes\.md\OpenWithProgids' 'HKCU\Software\Classes\.markdown\OpenWithProgids'; do
  wine reg query "$key" 2>/dev/null | grep -q com.orvanta.veltrin.md || { echo "no Open with in $key"; exit 1; }
done
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.orvanta.veltrin' /v QuietUninstallString >/dev/null 2>&1 ||
  { echo "no uninstall entry"; exit 1; }
[[ $(wine "$installed" --version) == "veltrin "* ]] || { echo "the installed program does not run"; exit 1; }
wine "$(dirname "$installed")/uninstall.exe" /S
wineserver -w
snapshot "$work/after"
if ! diff -u "$work/before.files" "$work/after.files" || ! diff -u "$work/before.reg" "$work/after.reg"; then
  echo "the uninstall left something behind"
  exit 1
fi
echo "installed to $(winepath -w "$installed"), uninstalled without a trace"

echo "Wine tests passed in $((SECONDS - started)) s"
