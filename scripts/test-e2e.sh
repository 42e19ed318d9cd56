#!/usr/bin/env bash
# Runs the end-to-end tests against the real executable, in a virtual X display and a
# D-Bus session of their own. Extra arguments go to node's test runner.
set -euo pipefail
cd "$(dirname "$0")/.."
filter='Failed to set fd limit|SpiRegistry daemon is running|^dbus-daemon\[|xdg-desktop-portal|PipeWire|pw\.conf|RealtimeKit|Ignoring invalid max threads'
xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- \
  node --test --test-concurrency=1 --test-timeout=180000 "$@" tests/e2e/*.test.js 2>&1 \
  | { grep -v -E "$filter" || true; }
