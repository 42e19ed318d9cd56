// Prints the figures of bench/list-dir.cpp (list_dir against a plain readdir loop), built
// by `make native` as build/native/bench_list_dir.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { buildDir } from '../tests/e2e/harness.js';

process.stdout.write(execFileSync(path.join(buildDir, 'bench_list_dir'), [process.env.FILES ?? '100000'], { encoding: 'utf8' }));
