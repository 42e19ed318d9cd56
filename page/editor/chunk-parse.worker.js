// Parses chunks of Markdown off the page's thread: each message { id, input } is answered
// with { id, tree } (the transformed syntax tree, which the page turns into editor nodes)
// or { id, error }.

import { createChunkProcessor, parseTree } from './chunk-pipeline.js';

const processor = createChunkProcessor();

self.onmessage = async ({ data }) => {
  const { id, input } = data;
  try {
    self.postMessage({ id, tree: parseTree(await processor, input) });
  } catch (error) {
    self.postMessage({ id, error: String(error?.message ?? error) });
  }
};
