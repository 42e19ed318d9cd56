import { it, expect, vi } from 'vitest';
import { Crepe } from '@milkdown/crepe';
import { keepImageBlockAltText } from '../../page/editor-content.js';
import { createEditorHost } from '../../page/editor-host.js';

const doc = `---
title: Hello
tags: [a, b]
---

# Heading

Some *paragraph* text.

![A cat on a mat](images/cat.png)

![](empty.png)

![0.5](half.png "cap")

1. first
2. second

- one
- two
`;

it('probe fake timers', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  try {
    const root = document.createElement('div');
    document.body.append(root);
    const raw = new Crepe({ root, defaultValue: doc.slice(doc.indexOf('# Heading')) });
    const reports = [];
    raw.on((l) => l.markdownUpdated((ctx, md, prev) => reports.push([md, prev])));
    const p = raw.create();
    await vi.runAllTimersAsync();
    await p;
    await vi.runAllTimersAsync();
    console.log('raw', JSON.stringify(reports));
    await raw.destroy();

    const host = createEditorHost({ createEditor: (o) => keepImageBlockAltText(new Crepe(o)) });
    const onChange = vi.fn();
    const el = document.createElement('div');
    const init = host.initEditor(el, onChange);
    await vi.runAllTimersAsync(); await init;
    const l = host.loadMarkdown(doc);
    await vi.runAllTimersAsync(); await l;
    await vi.runAllTimersAsync();
    console.log(JSON.stringify(host.readMarkdown()), onChange.mock.calls.length);
  } finally { vi.useRealTimers(); }
}, 20000);
