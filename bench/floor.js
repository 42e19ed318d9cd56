// Runs the engine floor (bench/engine_floor.cpp) the way the start-up benchmarks measure
// it: an isolated home, the same environment the end-to-end harness gives the app (with a
// remote-inspector address, as WebDriver needs for the app) and no compositing switch.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { binary, tempDir, waitFor } from '../tests/e2e/harness.js';
import { processTreePss } from './memory.js';
import { processTreeCpuMs } from './cpu.js';
import { sleep } from './probes.js';

export const floorBinary = process.env.FLOOR_BIN ?? path.join(path.dirname(binary), 'engine_floor');

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The environment of a benchmark process that WebDriver does not drive.
export async function benchEnv() {
  const home = tempDir('veltrin-floor-home-');
  for (const sub of ['config', 'data', 'cache', 'runtime']) mkdirSync(path.join(home, sub));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    GTK_USE_PORTAL: '0',
    NO_AT_BRIDGE: '1',
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${await freePort()}`,
  };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  return env;
}

// A folder for `engine_floor --page` whose index.html shows `html` (the body's content) as
// a static page and reports, as the built-in floor page does, when its text is in the DOM
// and when the frame after it has been rendered.
export function staticPage(html, dir = tempDir('veltrin-floor-page-')) {
  writeFileSync(
    path.join(dir, 'index.html'),
    `<!doctype html>
<html><head><meta charset="UTF-8"><title>floor</title></head>
<body>${html}
<script>
  const content = performance.now();
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const wall = (t) => performance.timeOrigin + t;
      const request = performance.getEntriesByType('navigation')[0].requestStart;
      window.webkit.messageHandlers.floor.postMessage(
        'content ' + wall(content).toFixed(1) + ' painted ' + wall(performance.now()).toFixed(1) + ' request ' + wall(request).toFixed(1));
    };
    channel.port2.postMessage(null);
  });
</script></body></html>
`,
  );
  return dir;
}

// One run: { content, painted, request (the page requested, when its page reports it) } in
// ms from exec, `cpu` (ms of CPU time, all processes, from
// exec to painted), `pss` (KiB, all processes) after `idleWait` ms, and the page's whole
// report line (`line`).
export async function floorRun(options = [], { idleWait = 3000 } = {}) {
  const env = await benchEnv();
  const spawnedAt = Date.now();
  const child = spawn(floorBinary, options, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  try {
    const line = await waitFor(() => /content ([\d.]+) painted ([\d.]+).*\n/.exec(out), {
      timeout: 60000,
      what: 'the floor page painted',
    });
    const cpu = processTreeCpuMs(child.pid);
    await sleep(idleWait);
    const pss = idleWait > 0 ? processTreePss(child.pid).total : null;
    const request = / request ([\d.]+)/.exec(line[0]);
    return {
      content: Number(line[1]) - spawnedAt,
      painted: Number(line[2]) - spawnedAt,
      request: request ? Number(request[1]) - spawnedAt : null,
      pss,
      cpu,
      line: line[0].trim(),
    };
  } finally {
    child.kill('SIGTERM');
  }
}
