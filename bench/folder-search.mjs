// Prints the figures of bench/folder-search.cpp (the quick open listing and the folder
// search beside grep -r on the same notes), built by `make native` as
// build/native/bench_folder_search. NOTES="1000 10000" chooses the folder sizes.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { buildDir } from '../tests/e2e/harness.js';

const sizes = (process.env.NOTES ?? '1000 10000').split(/\s+/).filter(Boolean);
process.stdout.write(execFileSync(path.join(buildDir, 'bench_folder_search'), sizes, { encoding: 'utf8' }));
