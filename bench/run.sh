#!/usr/bin/env bash
# Prints the benchmark figures; each script stands alone too.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/*.mjs; do
  echo "== $script"
  xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node "$script" 2>&1 \
    | { grep -v -E 'Failed to set fd limit|SpiRegistry daemon is running|dbus-daemon|portal|PipeWire|pw.conf|Ignoring invalid max threads|^$|^\(' || true; }
done
