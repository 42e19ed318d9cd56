// The editor assembled from its parts: Milkdown's kit as Crepe's builder puts it together
// (CommonMark, GFM, history, indentation, clipboard, upload, the trailing paragraph and the
// listener), then each of Crepe's default features added on its own, in the order and with
// the configuration Crepe's all-at-once loader would give them. The features the page does
// not use (the top bar and the AI tools) are not part of the page's script at all.
//
// The feature keys of `featureConfigs` are Crepe's (`FEATURE.ImageBlock`, ...); each
// configuration is given to its feature as Crepe would give it, the code editor's on top of
// Crepe's own defaults for it (its languages and its dark colour scheme).

import { CrepeBuilder } from '@milkdown/crepe/builder';
import { blockEdit } from '@milkdown/crepe/feature/block-edit';
import { codeMirror } from '@milkdown/crepe/feature/code-mirror';
import { cursor } from '@milkdown/crepe/feature/cursor';
import { imageBlock } from '@milkdown/crepe/feature/image-block';
import { latex } from '@milkdown/crepe/feature/latex';
import { linkTooltip } from '@milkdown/crepe/feature/link-tooltip';
import { listItem } from '@milkdown/crepe/feature/list-item';
import { placeholder } from '@milkdown/crepe/feature/placeholder';
import { table } from '@milkdown/crepe/feature/table';
import { toolbar } from '@milkdown/crepe/feature/toolbar';
import { codeBlockConfig } from '@milkdown/kit/component/code-block';
import { languages } from '@codemirror/language-data';
import { oneDark } from '@codemirror/theme-one-dark';
import { katexLoaded, loadKatex } from './katex-on-demand.js';

export const FEATURE = {
  Cursor: 'cursor',
  ListItem: 'list-item',
  LinkTooltip: 'link-tooltip',
  ImageBlock: 'image-block',
  BlockEdit: 'block-edit',
  Placeholder: 'placeholder',
  Toolbar: 'toolbar',
  CodeMirror: 'code-mirror',
  Table: 'table',
  Latex: 'latex',
};

// Crepe's default features, in its order.
const FEATURES = [
  [FEATURE.Cursor, cursor],
  [FEATURE.ListItem, listItem],
  [FEATURE.LinkTooltip, linkTooltip],
  [FEATURE.ImageBlock, imageBlock],
  [FEATURE.BlockEdit, blockEdit],
  [FEATURE.Placeholder, placeholder],
  [FEATURE.Toolbar, toolbar],
  [FEATURE.CodeMirror, codeMirror],
  [FEATURE.Table, table],
  [FEATURE.Latex, latex],
];

// Crepe's own defaults, beneath the page's configurations.
const DEFAULT_CONFIGS = {
  [FEATURE.CodeMirror]: { theme: oneDark, languages },
};

// An unstarted editor with the shape of Crepe (`editor`, `create`, `destroy`,
// `getMarkdown`, `on`).
export function createEditorFromParts({ root, defaultValue = '', featureConfigs = {} }) {
  const builder = new CrepeBuilder({ root, defaultValue });
  for (const [key, feature] of FEATURES) {
    const config = DEFAULT_CONFIGS[key] || featureConfigs[key] ? { ...DEFAULT_CONFIGS[key], ...featureConfigs[key] } : undefined;
    builder.addFeature(feature, config);
  }
  typesetMathBlocksWhenReady(builder.editor);
  return builder;
}

// A math block's typeset preview, asked for before KaTeX has arrived, is given when it has
// (the code block shows its loading text meanwhile) instead of as TeX source.
function typesetMathBlocksWhenReady(editor) {
  editor.config((ctx) => {
    ctx.update(codeBlockConfig.key, (previous) => ({
      ...previous,
      renderPreview: (language, content, applyPreview) => {
        if (katexLoaded() || language.toLowerCase() !== 'latex' || content.length === 0) return previous.renderPreview(language, content, applyPreview);
        loadKatex().then(() => applyPreview(previous.renderPreview(language, content, applyPreview) ?? null));
        return undefined;
      },
    }));
  });
}
