import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_REQUEST_DEPTH, createBridge } from '../../page/native.js';

// A channel standing in for the native side: it records the texts it is given and answers
// each with the answer text `answer` makes of it.
function fakeChannel(answer = () => JSON.stringify({ ok: null })) {
  const sent = [];
  return {
    sent,
    postMessage: vi.fn(async (text) => {
      sent.push(text);
      return answer(text);
    }),
  };
}

function nested(depth) {
  let value = 'leaf';
  for (let i = 0; i < depth; i += 1) value = { inner: value };
  return value;
}

describe('the bridge sends JSON text', () => {
  it('posts the request as its JSON text and settles with the answer', async () => {
    const channel = fakeChannel((text) => {
      const { cmd, args } = JSON.parse(text);
      return JSON.stringify(cmd === 'fails' ? { error: 'it failed' } : { ok: args });
    });
    const bridge = createBridge(() => channel);
    const shared = { a: 1 };
    await expect(bridge.invoke('echo', { text: '\u00e9\ud83d\ude00', skipped: undefined, shared, again: shared })).resolves.toEqual({
      text: '\u00e9\ud83d\ude00',
      shared,
      again: shared,
    });
    await expect(bridge.invoke('fails')).rejects.toBe('it failed');
    await expect(bridge.facility('set_title', { title: 't' })).resolves.toEqual({ title: 't' });
    expect(channel.sent.every((text) => typeof text === 'string')).toBe(true);
    expect(JSON.parse(channel.sent[2])).toEqual({ facility: 'set_title', args: { title: 't' } });
    // A lone surrogate goes as its escape, for the native side to refuse by name.
    await bridge.invoke('open_file', { path: '\ud800' });
    expect(channel.sent[3]).toBe('{"cmd":"open_file","args":{"path":"\\ud800"}}');
  });

  it.each([
    ['a function', { callback: () => {} }, 'it holds a function'],
    ['a Symbol', { id: Symbol('x') }, 'it holds a Symbol'],
    ['a BigInt', { size: 10n }, 'it holds a BigInt'],
    ['a function in a list', { list: [1, 'two', () => {}] }, 'it holds a function'],
    ['a value that contains itself', (() => { const a = {}; a.self = a; return { a }; })(), 'it contains itself'],
    ['nesting 50,000 deep', nested(50000), `it nests deeper than ${MAX_REQUEST_DEPTH} levels`],
    ['nesting one level too deep', nested(MAX_REQUEST_DEPTH), `it nests deeper than ${MAX_REQUEST_DEPTH} levels`],
  ])('a request holding %s fails at once in the page and never reaches the channel', async (_case, args, reason) => {
    const channel = fakeChannel();
    const bridge = createBridge(() => channel);
    await expect(bridge.invoke('save_file', args)).rejects.toBe(`the request cannot be sent: ${reason}`);
    expect(channel.postMessage).not.toHaveBeenCalled();
  });

  it('nesting up to the limit is sent', async () => {
    const channel = fakeChannel();
    // The request object is one of the levels.
    await createBridge(() => channel).invoke('save_file', nested(MAX_REQUEST_DEPTH - 1));
    expect(channel.sent).toHaveLength(1);
  });
});

afterEach(() => performance.clearMeasures());

describe('the bridge', () => {
  it('tells the native side once per event that the page listens to it, when it first does', () => {
    const channel = fakeChannel();
    const bridge = createBridge(() => channel);
    const stop = bridge.listen('open-path', () => {});
    bridge.listen('open-path', () => {});
    bridge.listen('file-changed', () => {});
    stop();
    bridge.listen('open-path', () => {});
    expect(channel.sent.map((text) => JSON.parse(text))).toEqual([
      { facility: 'listen', args: { event: 'open-path' } },
      { facility: 'listen', args: { event: 'file-changed' } },
    ]);
  });

  it('hands each event to its listeners and names it in the timeline with its payload', () => {
    const bridge = createBridge(() => fakeChannel());
    const seen = [];
    bridge.listen('open-path', (payload) => seen.push(payload));
    bridge.dispatch('open-path', '/a.md');
    bridge.dispatch('open-path', '/b.md');
    expect(seen).toEqual(['/a.md', '/b.md']);
    expect(performance.getEntriesByName('veltrin:event:open-path').map((span) => span.detail)).toEqual(['/a.md', '/b.md']);
  });
});
