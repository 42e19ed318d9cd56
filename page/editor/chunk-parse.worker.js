// Parses chunks of Markdown off the page's thread: each message { id, input } is answered
// with { id, tree } (the transformed syntax tree, which the page turns into editor nodes)
// or { id, error }. A message { id, file } (the startup file, parsed ahead: parse-ahead.js)
// is answered with { id, input, tree } for the file's first chunk as the lazy document cuts
// it (`input` null, and no tree, when that cut is not known here).

import { createChunkProcessor, parseTree } from './chunk-pipeline.js';
import { firstChunkInput } from './markdown-chunks.js';

const processor = createChunkProcessor();

self.onmessage = async ({ data }) => {
  const { id } = data;
  try {
    if (typeof data.file === 'string') {
      const input = firstChunkInput(data.file);
      self.postMessage({ id, input, tree: input === null ? null : parseTree(await processor, input) });
      return;
    }
    self.postMessage({ id, tree: parseTree(await processor, data.input) });
  } catch (error) {
    self.postMessage({ id, error: String(error?.message ?? error) });
  }
};
