// The edit fuzzer's run: random documents and edits from a fixed seed for a bounded time
// (FUZZ_EDIT_SECONDS, 60 by default) and number of cases (FUZZ_EDIT_CASES, 340 by default;
// FUZZ_EDIT_SEED for another sequence). A failure prints
// its seed and a shrunk reproduction and fails the test.
// FUZZ_EDIT_KEEP_GOING=1 runs on after a failure and reports one reproduction per class;
// FUZZ_EDIT_IGNORE="class,class" leaves known classes out; FUZZ_EDIT_STRICT=1 counts the
// serializer's own limits as failures too; FUZZ_EDIT_REPRO='<reproduction>' runs one alone.

import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { describeFailure, executeSafely, runFuzz, shrink } from './edit-fuzz.js';

const seconds = Number(process.env.FUZZ_EDIT_SECONDS ?? 60);
// The test run's cases: the same first ones on every machine, however fast (FUZZ_EDIT_CASES;
// unbounded when FUZZ_EDIT_SECONDS is given). The longer runs (make fuzz-edits) go past them.
const executions = Number(process.env.FUZZ_EDIT_CASES ?? (process.env.FUZZ_EDIT_SECONDS ? Infinity : 340));
const seed = Number(process.env.FUZZ_EDIT_SEED ?? 1);
const keepGoing = process.env.FUZZ_EDIT_KEEP_GOING === '1';
const strict = process.env.FUZZ_EDIT_STRICT === '1';
// Left out unless FUZZ_EDIT_IGNORE says otherwise: what no writer can mend, each named by
// the comparison (edit-fuzz-compare.js knownLimit) or by its one cause:
// - the parts of a list cut into chunks, new nodes after an edit, shown as two lists;
// - a footnote reference whose definition was deleted;
// - a bare web or mail address shown as text, which the file reads as a link of itself;
// - an HTML block left open at the end of a file (`<!-- ...` without `-->`), which must be
//   closed for a block moved or typed after it to stay outside it: the closed block's text
//   holds its end marker.
// - the editor's table plugin throwing on a paste into a table (a RangeError of its own,
//   before anything is written);
// - front matter edited into text that is no YAML mapping: the file then starts with a
//   rule and Markdown, as any file whose first "---" section is no YAML.
const KNOWN_LIMITS = [
  'document: list parts shown side by side',
  'document: footnote reference without its definition',
  'document: address shown as text reads as a link',
  'document: paragraph>html.attrs.value',
  'error: RangeError: Index N out of range for <table',
  'error: RangeError: Not a table node',
  'document: front_matter vs',
];
const ignore = (process.env.FUZZ_EDIT_IGNORE ?? KNOWN_LIMITS.join(',')).split(',').map((s) => s.trim()).filter(Boolean);

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'],
  });
});

afterEach(() => {
  vi.useRealTimers();
});

// FUZZ_EDIT_REPRO holds a reproduction as the fuzzer prints it: this runs it alone.
const repro = process.env.FUZZ_EDIT_REPRO;
const shrinkSeconds = Number(process.env.FUZZ_EDIT_SHRINK_SECONDS ?? 0);

it.runIf(repro)('the reproduction in FUZZ_EDIT_REPRO', async () => {
  const { text, chunkSize, operations } = JSON.parse(repro);
  const result = await executeSafely(text, chunkSize, operations);
  console.log(JSON.stringify(result, null, 1));
  if (result.problems.length && shrinkSeconds) {
    // FUZZ_EDIT_SHRINK_SECONDS: shrink it further first.
    const failing = { seed: 'given', name: 'FUZZ_EDIT_REPRO', variant: 'as given', text, chunkSize, operations, result };
    console.log(describeFailure(failing, await shrink(failing, { seconds: shrinkSeconds })));
  }
  expect(result.problems).toEqual([]);
}, 600000);

it.skipIf(repro)(
  'what is saved after random edits is what the editor shows, and untouched blocks keep their text',
  async () => {
    const { figures, failures } = await runFuzz({ seconds, executions, seed, keepGoing, strict, ignore, shrinkSeconds: Math.min(120, Math.max(10, seconds / 2)) });
    expect(figures.executions).toBeGreaterThan(0);
    expect(failures.map((failure) => failure.report)).toEqual([]);
  },
  // The budget, the shrinking of one failure (or of each with FUZZ_EDIT_KEEP_GOING) and a margin.
  (seconds * (keepGoing ? 4 : 2) + 180) * 1000,
);
