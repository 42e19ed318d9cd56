// Start-up figures: the executable's size, the built-in assets, the time from exec to the
// page's DOMContentLoaded (median of 5 runs) and the memory of all the app's processes once
// idle. Run with `make bench` (it provides the X display and D-Bus session).
import { statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launchApp, binary, buildDir } from '../tests/e2e/harness.js';
import { processTreePss } from './memory.js';
import { assetFigures } from './assets.js';

const runs = Number(process.env.RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function strippedSize() {
  const copy = path.join(buildDir, 'veltrin.stripped');
  execFileSync('strip', ['-o', copy, binary]);
  return statSync(copy).size;
}

const startTimes = [];
let memory;
for (let i = 0; i < runs; i++) {
  const spawnedAt = Date.now();
  const app = await launchApp();
  const loadedAt = await app.script(
    'const n = performance.getEntriesByType("navigation")[0]; return performance.timeOrigin + n.domContentLoadedEventEnd;',
  );
  startTimes.push(loadedAt - spawnedAt);
  if (i === runs - 1) {
    await new Promise((r) => setTimeout(r, 3000)); // let the app settle
    memory = processTreePss(app.process.pid);
  }
  await app.quit();
}

const assets = assetFigures(buildDir);
console.log(`executable (stripped): ${(strippedSize() / 1048576).toFixed(2)} MiB`);
console.log(`assets: ${assets.count} files, ${assets.uncompressed} bytes, ${assets.compressed} compressed`);
console.log(`exec to DOMContentLoaded: median ${median(startTimes).toFixed(0)} ms of [${startTimes.map((t) => t.toFixed(0)).join(', ')}]`);
console.log(`PSS once idle: ${(memory.total / 1024).toFixed(1)} MiB`);
for (const p of memory.processes) console.log(`  ${p.name} (${p.pid}): ${(p.pss / 1024).toFixed(1)} MiB`);
