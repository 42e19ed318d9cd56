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
# No Mono or Gecko installer dialogs, and no menu entries of the host's made for the
# installer's Start menu entry.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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

# A start-up failure is shown in a message box (titled veltrin) that stays until it is
# closed; then the program ends with 101. Runs veltrin.exe with the arguments given, waits for
# the box (a small window: the main window may show for a moment before it), checks it is
# still there two seconds on, answers it with Enter and checks the end.
# The box: a small visible window titled veltrin that belongs to the process $1.
find_box() {
  local window width
  for window in $(xdotool search --onlyvisible --name '^veltrin$' 2>/dev/null || true); do
    width=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" || continue
    if [[ -n $width && $width -lt 700 ]]; then echo "$window"; return; fi
  done
}
box_until_closed() {
  wine "$out/veltrin.exe" "$@" 2>"$work/box.err" >/dev/null &
  local program=$! box=""
  for _ in $(seq 150); do
    box=$(find_box "$program")
    [[ -n $box ]] && break
    sleep 0.1
  done
  [[ -n $box ]] || { echo "no message box: $(cat "$work/box.err")"; exit 1; }
  sleep 2
  kill -0 "$program" 2>/dev/null || { echo "the box ended by itself"; exit 1; }
  xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || { echo "the box went away by itself"; exit 1; }
  [[ -n ${VELTRIN_WINE_SCREENSHOTS:-} ]] && import -window root "$VELTRIN_WINE_SCREENSHOTS/box-$RANDOM.png"
  xdotool windowfocus --sync "$box" key Return
  timeout 20 tail --pid="$program" -f /dev/null || { echo "the box did not close"; exit 1; }
  set +e
  wait "$program"
  local status=$?
  set -e
  [[ $status -eq 101 ]] || { echo "exit status $status after the box, expected 101"; exit 1; }
  echo "the box stayed until closed, then exit 101: $(tr '\n' ' ' <"$work/box.err")"
}
box_until_closed notes.md

echo "== a runtime of our own: found through the registry, called without WebView2Loader.dll"
client_state='SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
# Puts the stand-in runtime library in a version folder under C:\ and registers that folder
# for the machine (HKLM) or the user (HKCU), in the 32-bit view as the updater does.
register_runtime() {
  local root=$1 version=$2 folder=$WINEPREFIX/drive_c/runtime-$1/$2
  mkdir -p "$folder/EBWebView/x64"
  cp "$out/EmbeddedBrowserWebView.dll" "$folder/EBWebView/x64/"
  wine reg add "$root\\$client_state" /v EBWebView /d "$(winepath -w "$folder")" /reg:32 /f >/dev/null 2>&1
}
unregister_runtimes() {
  for root in HKLM HKCU; do
    wine reg delete "$root\\SOFTWARE\\Microsoft\\EdgeUpdate" /reg:32 /f >/dev/null 2>&1 || true
  done
}
export VELTRIN_STAND_IN_LOG=$work/stand-in.log
# Runs veltrin.exe without a box and checks it ended with 101; its error text is in $stderr.
start_fails() {
  rm -f "$VELTRIN_STAND_IN_LOG"
  set +e
  stderr=$(timeout 60 wine "$out/veltrin.exe" --no-message-box 2>&1 >/dev/null)
  local status=$?
  set -e
  [[ $status -eq 101 ]] || { echo "exit status $status, expected 101: $stderr"; exit 1; }
}
check_call() {
  node -e '
    const fs = require("fs");
    const [log, expected] = process.argv.slice(1);
    const calls = fs.readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    const fail = (m) => { console.error(m, JSON.stringify(calls)); process.exit(1); };
    if (calls.length !== 1) fail("not one call");
    const call = calls[0];
    if (!call.library.toLowerCase().endsWith(expected.toLowerCase())) fail("another library");
    if (call.join !== 1 || call.kind !== 0 || !call.handler) fail("other arguments");
    if (!/^C:\\users\\[^\\]+\\AppData\\Local\\veltrin\\WebView2$/i.test(call.data)) fail("not a per-user data folder");
    console.log("called", call.library, "with", call.data);
  ' "$VELTRIN_STAND_IN_LOG" "$1"
}
[[ ! -e $out/WebView2Loader.dll ]] || { echo "WebView2Loader.dll is beside veltrin.exe"; exit 1; }
register_runtime HKCU 120.0.2210.91
start_fails
check_call 'runtime-HKCU\120.0.2210.91\EBWebView\x64\EmbeddedBrowserWebView.dll'
grep -q "could not start" <<<"$stderr" || { echo "no failure named: $stderr"; exit 1; }
echo "exit 101: ${stderr//$'\n'/ }"
echo "-- the machine's runtime comes first; its failure to start is shown until closed"
register_runtime HKLM 121.0.2277.83
start_fails
check_call 'runtime-HKLM\121.0.2277.83\EBWebView\x64\EmbeddedBrowserWebView.dll'
box_until_closed
echo "-- stand-in objects: the shell serves, answers, refuses and reloads as it should"
mkdir -p "$WINEPREFIX/drive_c/pics"
printf '\x89PNG\r\n\x1a\nimage bytes' >"$WINEPREFIX/drive_c/pics/a pic.png"
echo "no image" >"$WINEPREFIX/drive_c/pics/notes.txt"
echo "before" >"$WINEPREFIX/drive_c/pics/watched.md"
rm -f "$VELTRIN_STAND_IN_LOG"
VELTRIN_STAND_IN_OBJECTS=1 timeout 60 wine "$out/veltrin.exe" --no-message-box >/dev/null 2>"$work/objects.err" &
program=$!
# Once the open file and its folder are watched, this (Linux) process saves the file the way
# editors do, through a temporary file renamed over it, and makes a folder beside it.
for _ in $(seq 200); do grep -qs '"watching"' "$VELTRIN_STAND_IN_LOG" && break; sleep 0.1; done
printf 'saved by another program\n' >"$WINEPREFIX/drive_c/pics/.watched.md.tmp"
mv -f "$WINEPREFIX/drive_c/pics/.watched.md.tmp" "$WINEPREFIX/drive_c/pics/watched.md"
mkdir "$WINEPREFIX/drive_c/pics/new folder"
set +e
wait "$program"
status=$?
set -e
[[ $status -eq 0 ]] || { echo "exit status $status with the stand-in objects: $(cat "$work/objects.err")"; exit 1; }
node -e '
  const fs = require("fs");
  const lines = fs.readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const fail = (m) => { console.error(m, JSON.stringify(lines, null, 1)); process.exit(1); };
  const index = (test) => lines.findIndex(test);
  const entry = "https://veltrin.invalid/index.html";
  const script = index((l) => l.script);
  const navigations = lines.filter((l) => l.navigate);
  if (script < 0 || lines[script].navigations_before !== 0) fail("the bridge script was not added before navigating");
  if (navigations.length !== 2 || !navigations.every((l) => l.navigate === entry && l.script_ready))
    fail("not navigated from the script handler, then once more after the renderer ended");
  const served = lines.filter((l) => l.request === entry);
  if (served.length !== 2 || !served.every((l) => l.status === 200 && /text\/html/.test(l.type) && l.bytes > 0))
    fail("the entry page was not served from the asset table");
  const replies = lines.filter((l) => l.reply).map((l) => JSON.parse(l.reply));
  const toPage = replies.filter((r) => r.id === 7);
  if (toPage.length !== 1 || !toPage[0].answer.error || replies.some((r) => r.id === 8))
    fail("the page message was not answered exactly once (and the foreign one not at all)");
  const image = lines.find((l) => l.request && l.request.endsWith("a%20pic.png"));
  const noImage = lines.find((l) => l.request && l.request.endsWith("notes.txt"));
  if (!image || image.status !== 200 || !/image\/png/.test(image.type) || image.bytes !== 19) fail("the image was not served");
  if (!noImage || noImage.status !== 404) fail("a file that is no image was served");
  const refused = lines.filter((l) => "allowed" in l && !l.allowed).map((l) => l.navigation);
  if (refused.length !== 2 || refused[0] !== "file:///C:/elsewhere.html" || refused[1] !== entry)
    fail("a navigation elsewhere, or a second reload, was let through");
  if (!lines.some((l) => l.session_may_end === true) || !lines.some((l) => l.event && l.event.startsWith("session-ending")))
    fail("the end of the session did not ask the page");
  if (lines.filter((l) => l.event && l.event.startsWith("close-requested")).length !== 1) fail("the close did not ask the page once");
  const watchReplies = lines.filter((l) => l.reply && [9, 10].includes(JSON.parse(l.reply).id));
  if (watchReplies.length !== 2 || !watchReplies.every((l) => JSON.parse(l.reply).answer.ok === null)) fail("the watches were not started");
  if (!lines.some((l) => l.event && l.event.startsWith("file-changed") && l.event.includes("watched.md")))
    fail("the save by rename of another program was not noticed");
  if (!lines.some((l) => l.event && l.event.startsWith("folder-changed"))) fail("the new folder was not noticed");
  console.log("served, answered once, refused, watched a Linux save by rename and a new folder, reloaded once after the renderer ended, closed through the page");
' "$VELTRIN_STAND_IN_LOG"
echo "-- a page that does not answer the close: the shell asks after 5 s, and only then"
rm -f "$VELTRIN_STAND_IN_LOG"
VELTRIN_STAND_IN_OBJECTS=1 VELTRIN_STAND_IN_STUCK=1 wine "$out/veltrin.exe" --no-message-box >/dev/null 2>&1 &
program=$!
question=""
for _ in $(seq 200); do
  question=$(find_box "$program")
  [[ -n $question ]] && break
  sleep 0.1
done
[[ -n $question ]] || { echo "no question after the unanswered close"; exit 1; }
asked=$(grep -c '"event":"close-requested' "$VELTRIN_STAND_IN_LOG" || true)
[[ $asked -eq 1 ]] || { echo "the page was asked $asked times"; exit 1; }
xdotool windowfocus --sync "$question" key y
timeout 20 tail --pid="$program" -f /dev/null || { echo "Close anyway did not close"; exit 1; }
set +e; wait "$program"; status=$?; set -e
[[ $status -eq 0 ]] || { echo "exit status $status after Close anyway"; exit 1; }
echo "asked once the page left the close unanswered; closed on Yes"
echo "-- a runtime older than the interfaces used is not used: the runtime is missing"
unregister_runtimes
register_runtime HKLM 80.0.361.111
start_fails
[[ ! -s $VELTRIN_STAND_IN_LOG ]] || { echo "the old runtime was called"; exit 1; }
grep -q "is not installed" <<<"$stderr" || { echo "not reported missing: $stderr"; exit 1; }
echo "exit 101: ${stderr//$'\n'/ }"
unregister_runtimes
unset VELTRIN_STAND_IN_LOG

echo "== installer: a silent install and uninstall leave no trace"
snapshot() {
  wine reg export HKCU "$work/hkcu.reg" /y >/dev/null 2>&1
  wineserver -w
  # The export is UTF-16; what changes by itself between two runs (window positions, times,
  # the system parameters Wine keeps for running programs) is left out of the comparison.
  iconv -f UTF-16LE -t UTF-8 "$work/hkcu.reg" | tr -d '\r' |
    grep -v -e '^#time=' -e '^$' -e '^\[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters' >"$1.reg"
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
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.orvanta.veltrin'
wine reg query "$uninstall_key" /v EstimatedSize 2>/dev/null | grep -q REG_DWORD ||
  { echo "no size for Apps & features"; exit 1; }
echo "-- an older setup does not replace a newer veltrin silently"
version=$(wine reg query "$uninstall_key" /v DisplayVersion | sed -n 's/.*REG_SZ *\([0-9.]*\).*/\1/p')
wine reg add "$uninstall_key" /v DisplayVersion /d 99.0.0 /f >/dev/null 2>&1
set +e; wine "$out/veltrin-setup.exe" /S; status=$?; set -e
[[ $status -eq 4 ]] || { echo "the older setup ran over the newer version ($status)"; exit 1; }
wine reg add "$uninstall_key" /v DisplayVersion /d "$version" /f >/dev/null 2>&1
echo "-- a running veltrin is not uninstalled under it"
install_dir=$(winepath -w "$(dirname "$installed")")
wine "$installed" --instance-only="$(winepath -w "$work/running.log")" &
running=$!
for _ in $(seq 100); do grep -qs '"ready"' "$work/running.log" && break; sleep 0.1; done
set +e; wine "$(dirname "$installed")/uninstall.exe" /S "_?=$install_dir"; status=$?; set -e
kill "$running"; wait "$running" 2>/dev/null || true
[[ $status -eq 3 && -e $installed ]] || { echo "uninstalled while running ($status)"; exit 1; }
wine "$(dirname "$installed")/uninstall.exe" /S
wineserver -w
snapshot "$work/after"
if ! diff -u "$work/before.files" "$work/after.files" || ! diff -u "$work/before.reg" "$work/after.reg"; then
  echo "the uninstall left something behind"
  exit 1
fi
echo "installed to $(winepath -w "$installed"), uninstalled without a trace"

echo "== installer: an upgrade goes to the folder the user chose"
wine "$out/veltrin-setup.exe" /S '/D=C:\custom\veltrin'
wine "$out/veltrin-setup.exe" /S
wineserver -w
[[ -e $WINEPREFIX/drive_c/custom/veltrin/veltrin.exe ]] || { echo "not in the chosen folder"; exit 1; }
if find "$WINEPREFIX/drive_c/users" -path '*AppData/Local/Programs/veltrin*' | grep -q .; then
  echo "the upgrade left a second copy in the default folder"
  exit 1
fi
wine "$WINEPREFIX/drive_c/custom/veltrin/uninstall.exe" /S
wineserver -w
[[ ! -e $WINEPREFIX/drive_c/custom/veltrin ]] || { echo "the chosen folder stayed"; exit 1; }
echo "upgraded in C:\custom\veltrin and uninstalled from there"

echo "Wine tests passed in $((SECONDS - started)) s"
