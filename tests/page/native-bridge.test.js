import { afterEach, describe, expect, it } from 'vitest';
import { createBridge } from '../../page/native.js';

// A channel that answers every message with {"ok": null} and keeps what it was sent.
function fakeChannel() {
  const sent = [];
  return { sent, postMessage: async (message) => (sent.push(message), '{"ok":null}') };
}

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
    expect(channel.sent).toEqual([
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
