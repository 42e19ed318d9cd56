// Recovery copies of the unsaved document. While the document is dirty, its Markdown is
// handed to the native side a short while after each change (`write_recovery`), so a crash
// or a kill costs at most those few seconds of typing. The copy goes when the document is
// saved, discarded or replaced (`remove_recovery`). At start-up a copy left behind by an
// instance that ended without saving is offered (`take_recovery`), and after the page's own
// web process ended the shell starts the page again, which restores the copy at once.
//
// The factories take their collaborators as arguments; the page wires them once, in main.js.

import { fileDisplayName } from './document-state.js';
import { recordSpan } from './timeline.js';
import { errorText } from './error-text.js';

// A copy is written at most this long after the change that made it stale.
export const MIN_INTERVAL_MS = 2000;
// The wait between copies is at least this many times what the last copy cost (reading
// the document, and handing it over until the native side answered), so at large sizes
// copying takes at most a fifth of the time while the user types.
export const COST_FACTOR = 5;

export const RESTORED_AFTER_CRASH =
  'The editor stopped unexpectedly; your unsaved changes were restored.';


// Runs `work` when the page is idle (at most a fifth of a second later), so reading the
// document does not land in the middle of a keystroke's work.
function runWhenIdle(work) {
  if (typeof globalThis.requestIdleCallback === 'function') {
    globalThis.requestIdleCallback(() => work(), { timeout: 200 });
  } else {
    setTimeout(work, 0);
  }
}

// The time of a copy as the user reads it, in the local time zone.
export function formatRecoveryTime(ms) {
  return new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}

// bridge: { invoke }; state: the DocumentState record; editor: { readMarkdown, settleChanges }
// where readMarkdown answers the document's current Markdown (the editor writes untouched
// text as its own source, so a copy costs what was edited, not the whole document) and
// settleChanges (optional) reports at once an edit still waiting for the editor's pause
export function createRecoveryKeeper({
  bridge,
  state,
  editor,
  timers = globalThis,
  clock = () => performance.now(),
  whenIdle = runWhenIdle,
}) {
  let timer = null;
  let changed = false;
  let editing = false; // an edit not yet reported by the editor
  let interval = MIN_INTERVAL_MS;
  // Every request waits for the one before it: a removal never overtakes a write.
  let queue = Promise.resolve();

  function enqueue(request) {
    queue = queue.then(request).then(
      () => {},
      () => {},
    );
    return queue;
  }

  // Reads the document and hands it over now, when there is a change not yet copied.
  // Resolves once the native side has answered.
  function writeNow() {
    if (timer !== null) {
      timers.clearTimeout(timer);
      timer = null;
    }
    // Keys typed without a pause have not been reported yet: they are reported now, so a
    // user who types on steadily still has a copy.
    if (editing) {
      editing = false;
      editor.settleChanges?.();
    }
    if (!changed || !state.dirty) return queue;
    changed = false;
    const started = clock();
    const content = editor.readMarkdown();
    const read = clock();
    recordSpan('veltrin-recovery-read', started, read);
    interval = Math.max(MIN_INTERVAL_MS, (read - started) * COST_FACTOR);
    const path = state.currentPath ?? '';
    return enqueue(async () => {
      const sent = clock();
      try {
        await bridge.invoke('write_recovery', { path, content });
      } finally {
        const answered = clock();
        recordSpan('veltrin-recovery-write', sent, answered);
        interval = Math.max(interval, (read - started + answered - sent) * COST_FACTOR);
      }
    });
  }

  function schedule() {
    if (timer !== null) return;
    timer = timers.setTimeout(() => {
      timer = null;
      whenIdle(writeNow);
    }, interval);
  }

  // Called for every change of the document: schedules one copy for all changes made
  // until it is written.
  function noteChange() {
    if (!state.dirty) return;
    changed = true;
    schedule();
  }

  // Called at every keystroke that edits, before the editor's pause reports it: the copy
  // is then at most the interval behind the first unsaved keystroke, even while the user
  // types on without a pause.
  function noteEdit() {
    editing = true;
    schedule();
  }

  // The document was saved, discarded or replaced: no copy is needed any more.
  function forget() {
    if (timer !== null) {
      timers.clearTimeout(timer);
      timer = null;
    }
    changed = false;
    editing = false;
    return enqueue(() => bridge.invoke('remove_recovery', {}));
  }

  return { noteChange, noteEdit, writeNow, forget, currentInterval: () => interval };
}

// The start-up step: offers a copy left by an instance that ended without saving, or,
// after the page's web process ended, restores this instance's own copy at once.
// askRestore(name, time, { changedOnDisk }) answers 'restore' or 'discard'.
export function createRecoveryOffer({ bridge, state, editor, keeper, askRestore, showToast, formatTime = formatRecoveryTime }) {
  // Whether the copy's file is no longer the one the copy was made from (its identity when
  // the copy was written; none when no file was there).
  async function changedSinceCopy(copy) {
    if (!copy.path) return false;
    try {
      return ((await bridge.invoke('file_identity', { path: copy.path })) ?? null) !== (copy.identity ?? null);
    } catch {
      return false;
    }
  }

  // Loads the copy as a dirty document with its original path (untitled stays untitled),
  // and follows its file as it was when the copy was made, so a save over a change made
  // on disk since then asks first.
  async function restore(copy, followFile, show) {
    // The copy is not what the file holds: nothing on disk counts as its saved text.
    if (show) await show(copy.content, copy.path ?? null, { onDisk: null });
    else await editor.loadMarkdown(copy.content, copy.path ?? null);
    state.setCurrentPath(copy.path ?? null);
    state.setDirty(true);
    if (copy.path && followFile) await followFile(copy.path, copy.identity ?? null);
  }

  async function take() {
    try {
      return await bridge.invoke('take_recovery', {});
    } catch (error) {
      showToast(errorText(error));
      return null;
    }
  }

  // confirmDiscard: the workflow's question for a document that changed meanwhile;
  // followFile(path, identity): the workflow's watch on a restored document's file;
  // show(text, path, options) (optional): the document session's way to show a document;
  // first (optional): the answer of a take already made (a promise of it).
  const offerRecovery = async function offerRecovery({ confirmDiscard = async () => true, followFile, show, first } = {}) {
    for (let copy = await (first ?? take()); copy; copy = await take()) {
      if (copy.own) {
        try {
          await restore(copy, followFile, show);
          showToast(RESTORED_AFTER_CRASH);
        } catch (error) {
          showToast(errorText(error));
        }
        return;
      }
      const changedOnDisk = await changedSinceCopy(copy);
      const choice = await askRestore(fileDisplayName(copy.path), formatTime(copy.time), { changedOnDisk });
      if (choice === 'restore') {
        if (!(await confirmDiscard())) return; // the copy stays for the next start
        try {
          await restore(copy, followFile, show);
        } catch (error) {
          showToast(errorText(error));
          return;
        }
        // The document's own copy is written before the one taken over goes.
        keeper.noteChange();
        await keeper.writeNow();
      }
      try {
        await bridge.invoke('discard_recovery', { id: copy.id });
      } catch (error) {
        showToast(errorText(error));
        return;
      }
      if (choice === 'restore') return;
    }
  };
  // The first copy, taken ahead of the rest of the offer: a page started again after its web
  // process ended builds its first editor with its own copy's text, so keys typed meanwhile
  // land in the restored document.
  offerRecovery.take = take;
  return offerRecovery;
}

// The page's recovery copies: the keeper and the offer over the same bridge and document.
// editor: { readMarkdown, settleChanges, loadMarkdown }
export function createRecovery({ bridge, state, editor, askRestore, showToast }) {
  const keeper = createRecoveryKeeper({ bridge, state, editor });
  const offer = createRecoveryOffer({ bridge, state, editor, keeper, askRestore, showToast });
  return {
    noteChange: keeper.noteChange,
    noteEdit: keeper.noteEdit,
    writeNow: keeper.writeNow,
    forget: keeper.forget,
    take: offer.take,
    offer,
  };
}
