#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshot.png, docs/screenshot-dark.png) from the real
# window in a virtual display. Needs `make native` first.
set -euo pipefail
cd "$(dirname "$0")/.."
xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node scripts/screenshot.mjs 2>&1 \
  | { grep -v -E 'Failed to set fd limit|SpiRegistry daemon is running|^dbus-daemon\[' || true; }
