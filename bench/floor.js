// Runs the engine floor (bench/engine_floor.cpp) the way the start-up benchmarks measure
// it: an isolated home, the same environment the end-to-end harness gives the app (with a
// remote-inspector address, as WebDriver needs for the app) and no compositing switch.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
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

// One run: { content, painted } in ms from exec, `cpu` (ms of CPU time, all processes, from
// exec to painted) and `pss` (KiB, all processes) after `idleWait` ms.
export async function floorRun(options = [], { idleWait = 3000 } = {}) {
  const env = await benchEnv();
  const spawnedAt = Date.now();
  const child = spawn(floorBinary, options, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  try {
    const line = await waitFor(() => /content ([\d.]+) painted ([\d.]+)/.exec(out), {
      timeout: 60000,
      what: 'the floor page painted',
    });
    const cpu = processTreeCpuMs(child.pid);
    await sleep(idleWait);
    return { content: Number(line[1]) - spawnedAt, painted: Number(line[2]) - spawnedAt, pss: processTreePss(child.pid).total, cpu };
  } finally {
    child.kill('SIGTERM');
  }
}
