#!/usr/bin/env bash
# Checks the Debian package that `make package` built: the desktop entry and the AppStream
# data validate, the package holds the expected files, lintian finds no errors (its warnings
# are shown), and, as root, the package installs, runs and is removed again in a virtual
# display (tests/e2e/installed-package.test.js). Prints the package's size and dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(veltrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="build/native/veltrin_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "check-package: $deb is missing (make package)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

desktop-file-validate "$work/root/usr/share/applications/com.orvanta.veltrin.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.orvanta.veltrin.metainfo.xml"

dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' > "$work/contents"
expected=(
  "./usr/lib/veltrin/veltrin"
  "./usr/lib/veltrin/pandoc -> ../../bin/pandoc"
  "./usr/bin/veltrin -> ../lib/veltrin/veltrin"
  "./usr/share/applications/com.orvanta.veltrin.desktop"
  "./usr/share/metainfo/com.orvanta.veltrin.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/com.orvanta.veltrin.svg"
  "./usr/share/man/man1/veltrin.1.gz"
  "./usr/share/doc/veltrin/copyright"
  "./usr/share/doc/veltrin/changelog.gz"
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/com.orvanta.veltrin.png")
done
missing=0
for entry in "${expected[@]}"; do
  grep -qxF -- "$entry" "$work/contents" || { echo "check-package: missing $entry" >&2; missing=1; }
done
((missing == 0)) || { cat "$work/contents" >&2; exit 1; }
file "$work/root/usr/lib/veltrin/veltrin" | grep -q ', stripped' ||
  { echo "check-package: the executable is not stripped" >&2; exit 1; }

# cmake --install to another prefix, under DESTDIR: the same layout, the pandoc link naming
# the system's Pandoc and bin/veltrin a relative link that runs.
DESTDIR="$work/dest" cmake --install build/native --prefix /opt/veltrin > /dev/null
opt="$work/dest/opt/veltrin"
expect() { "$@" || { echo "check-package: failed: $*" >&2; exit 1; }; }
expect test "$(readlink "$opt/bin/veltrin")" = ../lib/veltrin/veltrin
expect test "$(readlink "$opt/lib/veltrin/pandoc")" = /usr/bin/pandoc
expect test -f "$opt/share/applications/com.orvanta.veltrin.desktop"
expect test -f "$opt/share/metainfo/com.orvanta.veltrin.metainfo.xml"
expect test -f "$opt/share/icons/hicolor/scalable/apps/com.orvanta.veltrin.svg"
expect test "$("$opt/bin/veltrin" --version)" = "veltrin $version"
expect test ! -e "$work/dest/usr"

echo "lintian:"
lintian --fail-on error --tag-display-limit 0 "$deb" | sed 's/^/  /'

echo "package: $deb, $(stat -c %s "$deb") bytes"
echo "installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "depends: $(dpkg-deb -f "$deb" Depends)"

if [[ $(id -u) -eq 0 ]]; then
  filter='Failed to set fd limit|SpiRegistry daemon is running|^dbus-daemon\[|xdg-desktop-portal|PipeWire|pw\.conf|RealtimeKit|Ignoring invalid max threads'
  VELTRIN_PACKAGE="$PWD/$deb" xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- \
    node --test --test-concurrency=1 --test-timeout=300000 tests/e2e/installed-package.test.js 2>&1 \
    | { grep -v -E "$filter" || true; }
  exit "${PIPESTATUS[0]}"
else
  echo "check-package: not root, so the package is not installed and tried (run as root for that)"
fi
