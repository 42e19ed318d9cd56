// Memory figures of a running app: proportional set size of the UI process and every
// process it started (the web and network processes), from /proc.
import { readFileSync, readdirSync } from 'node:fs';

function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) out.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return out;
}

function pssKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
}

function name(pid) {
  return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
}

// { total, processes: [{ pid, name, pss }] } in KiB, for the tree under `pid`.
export function processTreePss(pid) {
  const processes = [];
  const queue = [pid];
  while (queue.length) {
    const current = queue.shift();
    try {
      processes.push({ pid: current, name: name(current), pss: pssKiB(current) });
    } catch {
      continue;
    }
    queue.push(...childrenOf(current));
  }
  return { total: processes.reduce((sum, p) => sum + p.pss, 0), processes };
}
