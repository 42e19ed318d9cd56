import { describe, expect, it, vi } from 'vitest';
import { readStartupFile } from '../../page/startup-file.js';

// A bridge whose commands answer from a table; a function entry runs, an Error rejects.
function bridgeOf(answers) {
  return vi.fn(async (name, args) => {
    const answer = answers[name];
    if (answer instanceof Error) throw answer.message;
    return typeof answer === 'function' ? answer(args) : answer;
  });
}

describe('readStartupFile', () => {
  it('reads the identity before the text and answers both with the path', async () => {
    const invoke = bridgeOf({ get_startup_file: '/n/a.md', file_identity: 'id-1', open_file: ({ path }) => `# ${path}` });
    await expect(readStartupFile(invoke)).resolves.toEqual({ path: '/n/a.md', read: true, text: '# /n/a.md', seen: 'id-1' });
    expect(invoke.mock.calls.map(([name]) => name)).toEqual(['get_startup_file', 'file_identity', 'open_file']);
  });

  it.each([
    ['no startup file', null],
    ['an empty path', ''],
    ['a failing get_startup_file', new Error('channel closed')],
  ])('%s reads nothing', async (_rule, answer) => {
    const invoke = bridgeOf({ get_startup_file: answer });
    await expect(readStartupFile(invoke)).resolves.toBeNull();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('a failed read answers the native error text; a failed identity is null', async () => {
    const invoke = bridgeOf({
      get_startup_file: '/gone.md',
      file_identity: new Error('no identity'),
      open_file: new Error('Cannot read /gone.md: No such file or directory'),
    });
    await expect(readStartupFile(invoke)).resolves.toEqual({
      path: '/gone.md',
      read: false,
      error: 'Cannot read /gone.md: No such file or directory',
    });
    const ok = bridgeOf({ get_startup_file: '/a.md', file_identity: new Error('x'), open_file: 'text' });
    await expect(readStartupFile(ok)).resolves.toMatchObject({ read: true, seen: null });
  });
});
