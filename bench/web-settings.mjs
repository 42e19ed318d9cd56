// What each web-engine choice of veltrin gives on its own, measured on the engine floor
// (one line of text, so the page's own cost does not hide it): exec to painted and the idle
// memory of all processes, bare, with only the hardware-acceleration choice, with every
// other setting but that one, and with all of them. Interleaved runs, medians of RUNS (5).
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/web-settings.mjs
import { floorRun } from './floor.js';
import { median } from './probes.js';

const runs = Number(process.env.RUNS ?? 5);
const variants = [
  ['bare engine (WebKit defaults)', []],
  ['hardware-acceleration choice only', ['--policy-only']],
  ['other settings only (cache model, media/WebGL/audio/page cache off)', ['--keep-policy']],
  ['all of veltrin\'s web settings', ['--editor-settings']],
];
const results = variants.map(() => []);
for (let i = 0; i < runs; i++) {
  for (const [index, [, options]] of variants.entries()) results[index].push(await floorRun(options));
}
const base = results[0];
const baseTime = median(base.map((r) => r.painted));
const basePss = median(base.map((r) => r.pss));
for (const [index, [label]] of variants.entries()) {
  const time = median(results[index].map((r) => r.painted));
  const pss = median(results[index].map((r) => r.pss));
  console.log(
    `${label}: exec -> painted ${Math.round(time)} ms (${Math.round(time - baseTime)} ms vs bare), ` +
      `idle PSS ${((pss * 1024) / 1e6).toFixed(0)} MB (${(((pss - basePss) * 1024) / 1e6).toFixed(0)} MB vs bare)`,
  );
}
