// CPU time used so far by a process and every process it started (the web and network
// processes), from /proc. On a machine shared with other work, wall-clock start-up times
// swing with the load; the CPU time a start costs hardly does, so the benchmarks print it
// beside them.
import { readFileSync, readdirSync } from 'node:fs';

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state, ppid, ... utime is field 14 and stime 15 of the whole line.
    return { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null; // the process ended while we looked
  }
}

// User plus system CPU time of the tree under `pid`, in ms.
export function processTreeCpuMs(pid) {
  const all = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const found = stat(Number(entry));
    if (found) all.set(Number(entry), found);
  }
  let ticks = 0;
  const queue = [pid];
  while (queue.length) {
    const current = queue.shift();
    const found = all.get(current);
    if (!found) continue;
    ticks += found.ticks;
    for (const [child, info] of all) if (info.parent === current) queue.push(child);
  }
  return (ticks * 1000) / TICKS_PER_SECOND;
}
