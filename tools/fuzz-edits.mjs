#!/usr/bin/env node
// A longer run of the edit fuzzer (tests/page/edit-fuzz.test.js):
//   node tools/fuzz-edits.mjs [--seconds 600] [--seed 123] [--keep-going] [--ignore "class,class"]
// --keep-going runs on after a failure and reports one shrunk reproduction per class of
// fault; --ignore leaves out classes already known (as printed, or their beginnings).

import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
  options: {
    seconds: { type: 'string', default: '600' },
    seed: { type: 'string', default: '1' },
    'keep-going': { type: 'boolean', default: false },
    ignore: { type: 'string', default: '' },
  },
});

const root = path.resolve(import.meta.dirname, '..');
const result = spawnSync('npx', ['vitest', 'run', 'tests/page/edit-fuzz.test.js'], {
  cwd: root,
  stdio: 'inherit',
  env: {
    ...process.env,
    FUZZ_EDIT_SECONDS: values.seconds,
    FUZZ_EDIT_SEED: values.seed,
    FUZZ_EDIT_KEEP_GOING: values['keep-going'] ? '1' : '0',
    FUZZ_EDIT_IGNORE: values.ignore,
  },
});
process.exit(result.status ?? 1);
