import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';


import { createDocumentState } from '../../page/document-state.js';
import { askRestoreRecovery } from '../../page/dialogs.js';
import { createFileWorkflow } from '../../page/file-workflow.js';
import { createStartPage } from '../../page/start-page.js';
import {
  COST_FACTOR,
  MIN_INTERVAL_MS,
  RESTORED_AFTER_CRASH,
  createRecoveryKeeper,
  createRecoveryOffer,
} from '../../page/recovery.js';

// A keeper over stand-ins with fake timers. `readCost` is how long (in the fake clock's
// milliseconds) each read of the document takes.
function keeperSetup({ readCost = 1, dirty = true, path = '/notes/a.md' } = {}) {
  const calls = [];
  const state = createDocumentState();
  state.currentPath = path;
  state.dirty = dirty;
  let now = 0;
  let text = 'v0';
  const editor = {
    readMarkdown: vi.fn(() => {
      now += readCost;
      return text;
    }),
  };
  const bridge = {
    invoke: vi.fn(async (name, args) => {
      calls.push([name, args]);
      return null;
    }),
  };
  const keeper = createRecoveryKeeper({
    bridge,
    state,
    editor,
    clock: () => now,
    whenIdle: (work) => work(),
  });
  const type = (next) => {
    text = next;
    keeper.noteChange();
  };
  const advanceClock = (ms) => {
    now += ms;
  };
  return { keeper, state, editor, bridge, calls, type, advanceClock };
}

describe('recovery copies while the document is dirty', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('writes one copy at most 2 s after a change, holding every change made until then', async () => {
    const { calls, type } = keeperSetup();
    type('v1');
    await vi.advanceTimersByTimeAsync(1000);
    type('v2');
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual([['write_recovery', { path: '/notes/a.md', content: 'v2' }]]);
  });

  it('keeps writing during continuous typing, never more often than every 2 s', async () => {
    const { calls, type } = keeperSetup();
    for (let ms = 0; ms < 7000; ms += 100) {
      type(`v${ms}`);
      await vi.advanceTimersByTimeAsync(100);
    }
    const writes = calls.filter(([name]) => name === 'write_recovery');
    expect(writes.map(([, args]) => args.content)).toEqual(['v1900', 'v3900', 'v5900']);
  });

  it('writes nothing without a change, and nothing for a clean document', async () => {
    const { calls, keeper, state } = keeperSetup();
    await vi.advanceTimersByTimeAsync(10000);
    state.dirty = false;
    keeper.noteChange();
    await vi.advanceTimersByTimeAsync(10000);
    expect(calls).toEqual([]);
  });

  it('hands an untitled document over with an empty path', async () => {
    const { calls, type } = keeperSetup({ path: null });
    type('draft');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    expect(calls).toEqual([['write_recovery', { path: '', content: 'draft' }]]);
  });

  it.each([
    ['a cheap read keeps the 2 s interval', 50, MIN_INTERVAL_MS],
    ['a 1 s read waits five times as long', 1000, 1000 * COST_FACTOR],
    ['a 2.4 s read (1 MB) waits 12 s', 2400, 2400 * COST_FACTOR],
  ])('%s', async (_rule, readCost, expected) => {
    const { calls, keeper, type } = keeperSetup({ readCost });
    type('v1');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    expect(keeper.currentInterval()).toBe(expected);
    type('v2');
    await vi.advanceTimersByTimeAsync(expected - 1);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
  });

  it('a slow hand-over (a large document through the channel) also widens the interval', async () => {
    const { keeper, bridge, calls, type, advanceClock } = keeperSetup({ readCost: 10 });
    bridge.invoke.mockImplementationOnce(async (name, args) => {
      calls.push([name, args]);
      advanceClock(990);
    });
    type('v1');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    expect(keeper.currentInterval()).toBe(1000 * COST_FACTOR);
  });

  it('a save or replacement cancels the pending copy and removes the written one', async () => {
    const { calls, keeper, type } = keeperSetup();
    type('v1');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    type('v2');
    await keeper.forget();
    await vi.advanceTimersByTimeAsync(10000);
    expect(calls.map(([name]) => name)).toEqual(['write_recovery', 'remove_recovery']);
  });

  it('a removal waits for a write still in flight, so no copy outlives the save', async () => {
    const { calls, keeper, bridge, type } = keeperSetup();
    let finishWrite;
    bridge.invoke.mockImplementationOnce(async (name, args) => {
      calls.push([name, args]);
      await new Promise((resolve) => {
        finishWrite = resolve;
      });
    });
    type('v1');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    const removed = keeper.forget();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map(([name]) => name)).toEqual(['write_recovery']);
    finishWrite();
    await removed;
    expect(calls.map(([name]) => name)).toEqual(['write_recovery', 'remove_recovery']);
  });

  it('a failed write is dropped and the next change is written again', async () => {
    const { calls, bridge, type } = keeperSetup();
    bridge.invoke.mockImplementationOnce(async (name, args) => {
      calls.push([name, args]);
      throw 'Cannot write the recovery copy: No space left on device (os error 28)';
    });
    type('v1');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    type('v2');
    await vi.advanceTimersByTimeAsync(MIN_INTERVAL_MS);
    expect(calls.map(([, args]) => args.content)).toEqual(['v1', 'v2']);
  });
});

// An offer over stand-ins. `copies` are answered by take_recovery one after the other.
// `disk` holds the identities of the files now.
function offerSetup({ copies = [], choices = [], dirty = false, confirm = true, disk = { '/notes/a.md': 'id1' } } = {}) {
  const calls = [];
  const state = createDocumentState();
  state.dirty = dirty;
  const pending = [...copies];
  const bridge = {
    invoke: vi.fn(async (name, args) => {
      calls.push([name, args]);
      if (name === 'take_recovery') return pending.shift() ?? null;
      if (name === 'file_identity') return disk[args.path] ?? null;
      return null;
    }),
  };
  const editor = {
    loadMarkdown: vi.fn(async (text) => {
      calls.push(['loadMarkdown', text]);
    }),
  };
  const keeper = {
    noteChange: vi.fn(() => calls.push(['noteChange', state.dirty])),
    writeNow: vi.fn(async () => calls.push(['writeNow'])),
  };
  const answers = [...choices];
  const askRestore = vi.fn(async (name, time, { changedOnDisk }) => {
    calls.push(['askRestore', name, time, changedOnDisk]);
    return answers.shift();
  });
  const followFile = vi.fn(async (path, identity) => calls.push(['followFile', path, identity]));
  const showToast = vi.fn();
  const offer = createRecoveryOffer({
    bridge,
    state,
    editor,
    keeper,
    askRestore,
    showToast,
    formatTime: (ms) => `at ${ms}`,
  });
  const confirmDiscard = vi.fn(async () => confirm);
  return { offer: () => offer({ confirmDiscard, followFile }), calls, state, showToast, confirmDiscard };
}

const COPY = { id: '9-1-aa~1.recovery', path: '/notes/a.md', time: 1000, identity: 'id1', content: '# mine', own: false };

describe('offering a recovery copy at start-up', () => {
  it('Restore loads the text as a dirty document with its path, writes its own copy, then drops the old one', async () => {
    const { offer, calls, state } = offerSetup({ copies: [COPY], choices: ['restore'] });
    await offer();
    expect(calls).toEqual([
      ['take_recovery', {}],
      ['file_identity', { path: '/notes/a.md' }],
      ['askRestore', 'a.md', 'at 1000', false],
      ['loadMarkdown', '# mine'],
      ['followFile', '/notes/a.md', 'id1'],
      ['noteChange', true],
      ['writeNow'],
      ['discard_recovery', { id: COPY.id }],
    ]);
    expect(state.currentPath).toBe('/notes/a.md');
    expect(state.dirty).toBe(true);
  });

  it('an untitled copy is offered as "Untitled" and stays untitled', async () => {
    const { offer, calls, state } = offerSetup({ copies: [{ ...COPY, path: null }], choices: ['restore'] });
    await offer();
    expect(calls[1]).toEqual(['askRestore', 'Untitled', 'at 1000', false]);
    expect(calls.map((call) => call[0])).not.toContain('followFile');
    expect(state.currentPath).toBe(null);
    expect(state.dirty).toBe(true);
  });

  it('Discard removes the copy and offers the next one', async () => {
    const second = { ...COPY, id: '9-1-aa~2.recovery', path: '/notes/b.md', content: '# b' };
    const { offer, calls, state } = offerSetup({ copies: [COPY, second], choices: ['discard', 'discard'] });
    await offer();
    expect(calls.map((call) => call[0])).toEqual([
      'take_recovery',
      'file_identity',
      'askRestore',
      'discard_recovery',
      'take_recovery',
      'file_identity',
      'askRestore',
      'discard_recovery',
      'take_recovery',
    ]);
    expect(state.dirty).toBe(false);
  });

  it('Restore over a document changed meanwhile asks first, and keeps the copy when not allowed', async () => {
    const { offer, calls, confirmDiscard } = offerSetup({ copies: [COPY], choices: ['restore'], dirty: true, confirm: false });
    await offer();
    expect(confirmDiscard).toHaveBeenCalled();
    expect(calls.map((call) => call[0])).toEqual(['take_recovery', 'file_identity', 'askRestore']);
  });

  it('says so when the file changed on disk since the copy, or appeared, or went', async () => {
    for (const [copyIdentity, now, changed] of [
      ['id1', 'id1', false],
      ['id1', 'id2', true],
      [null, 'id2', true],
      ['id1', undefined, true],
      [null, undefined, false],
    ]) {
      const disk = now === undefined ? {} : { '/notes/a.md': now };
      const { offer, calls } = offerSetup({ copies: [{ ...COPY, identity: copyIdentity }], choices: ['restore'], disk });
      await offer();
      const row = `copy ${copyIdentity}, now ${now}`;
      expect(calls.find((call) => call[0] === 'askRestore')[3], row).toBe(changed);
      // The restored document follows its file as the copy saw it, whatever it is now.
      expect(calls.find((call) => call[0] === 'followFile'), row).toEqual(['followFile', '/notes/a.md', copyIdentity]);
    }
  });

  it("after the page's web process ended, its own copy is restored at once with a toast", async () => {
    const { offer, calls, state, showToast } = offerSetup({ copies: [{ ...COPY, own: true }] });
    await offer();
    expect(calls).toEqual([
      ['take_recovery', {}],
      ['loadMarkdown', '# mine'],
      ['followFile', '/notes/a.md', 'id1'],
    ]);
    expect(state.dirty).toBe(true);
    expect(state.currentPath).toBe('/notes/a.md');
    expect(showToast).toHaveBeenCalledWith(RESTORED_AFTER_CRASH);
  });

  it('nothing to recover asks nothing', async () => {
    const { offer, calls } = offerSetup();
    await offer();
    expect(calls).toEqual([['take_recovery', {}]]);
  });
});

describe('askRestoreRecovery', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('shows the exact text and answers the chosen button', async () => {
    const answer = askRestoreRecovery('a <b>.md', 'Dec 16, 2026, 1:05 AM');
    const overlay = document.querySelector('.modal-overlay');
    expect(overlay.querySelector('p').textContent).toBe(
      'Unsaved changes to a <b>.md from Dec 16, 2026, 1:05 AM were recovered.',
    );
    const buttons = [...overlay.querySelectorAll('button')].map((b) => [b.textContent, b.dataset.choice]);
    expect(buttons).toEqual([
      ['Restore', 'restore'],
      ['Discard', 'discard'],
    ]);
    overlay.querySelector('[data-choice="restore"]').click();
    await expect(answer).resolves.toBe('restore');

    askRestoreRecovery('a.md', 'Dec 16, 2026, 1:05 AM', { changedOnDisk: true });
    expect(document.querySelector('.modal-overlay p').textContent).toBe(
      'Unsaved changes to a.md from Dec 16, 2026, 1:05 AM were recovered. a.md changed on disk since then.',
    );
  });
});

// The file workflow over stand-ins, with a recording recovery keeper.
function workflowSetup({ dirty = false, saveError = null, choice = 'discard' } = {}) {
  const state = createDocumentState();
  state.currentPath = '/notes/a.md';
  state.dirty = dirty;
  const recovery = { forget: vi.fn() };
  const bridge = {
    invoke: vi.fn(async (name) => {
      if (name === 'save_file' && saveError) throw saveError;
      return name === 'open_file' ? '# other' : null;
    }),
    openDialog: vi.fn(async () => null),
    saveDialog: vi.fn(async () => null),
  };
  const workflow = createFileWorkflow({
    bridge,
    state,
    editor: {
      loadMarkdown: vi.fn(async () => {}),
      readMarkdown: () => '# text',
      settleChanges: () => false,
      documentRevision: () => 0,
      changedSince: () => false,
    },
    askUnsavedChanges: vi.fn(async () => choice),
    showToast: vi.fn(),
    recovery,
  });
  return { workflow, recovery };
}

describe('the file workflow drops the recovery copy', () => {
  it.each([
    ['after a save', { dirty: true }, (w) => w.saveDocument(), 1],
    ['not after a failed save', { dirty: true, saveError: 'Cannot save' }, (w) => w.saveDocument(), 0],
    ['after a dirty document was discarded and replaced', { dirty: true }, (w) => w.openPath('/notes/b.md'), 1],
    ['not when the question was cancelled', { dirty: true, choice: 'cancel' }, (w) => w.openPath('/notes/b.md'), 0],
    ['not when a clean document is replaced (its copy may be a restarted page\'s own)', { dirty: false }, (w) => w.openPath('/notes/b.md'), 0],
  ])('%s', async (_rule, options, act, times) => {
    const { workflow, recovery } = workflowSetup(options);
    await act(workflow);
    expect(recovery.forget).toHaveBeenCalledTimes(times);
  });
});

describe('start-up wiring', () => {
  it('reports every change to the keeper and starts the offer after the startup file', async () => {
    const calls = [];
    const root = document.implementation.createHTMLDocument('');
    root.body.innerHTML =
      '<button id="btn-open"></button><button id="btn-save"></button><button id="btn-save-as"></button><div id="editor"></div>';
    let reportChange;
    const state = createDocumentState();
    const startPage = createStartPage({
      bridge: {
        invoke: vi.fn(async (name) => (name === 'get_startup_file' ? '/notes/a.md' : name === 'open_file' ? 'text' : null)),
        listen: vi.fn(),
        setWindowTitle: vi.fn(async () => {}),
        destroyWindow: vi.fn(async () => {}),
      },
      state,
      initEditor: vi.fn(async (_element, onChange) => {
        reportChange = onChange;
      }),
      workflow: {
        confirmDiscard: vi.fn(async () => true),
        openPath: vi.fn(async (path) => calls.push(`openPath ${path}`)),
        recordOpened: vi.fn(async (path) => calls.push(`recordOpened ${path}`)),
      },
      showToast: vi.fn(),
      root,
      recovery: {
        noteChange: vi.fn(() => calls.push(`noteChange dirty=${state.dirty}`)),
        offer: vi.fn(() => {
          calls.push('offer');
          return new Promise(() => {}); // waits for the user: start-up does not
        }),
      },
    });
    await startPage();
    reportChange();
    reportChange();
    expect(calls).toEqual(['recordOpened /notes/a.md', 'offer', 'noteChange dirty=true', 'noteChange dirty=true']);
  });
});
