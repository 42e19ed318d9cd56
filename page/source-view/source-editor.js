// The source view's editor: the document's Markdown as text in CodeMirror, with Markdown
// highlighting, wrapped lines, undo of its own and search, in the editor's fonts and colours.
// It holds the file's text exactly (source-text.js): the lines are split and joined at the
// file's own separator, and a byte-order mark is kept aside.

import { EditorState } from '@codemirror/state';
import { EditorView, drawSelection, highlightActiveLine, keymap } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown } from '@codemirror/lang-markdown';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { highlightSelectionMatches, openSearchPanel, search, searchKeymap } from '@codemirror/search';
import { tags } from '@lezer/highlight';
import { fileTextOf, sourceTextOf } from './source-text.js';

// Colours come from the page's stylesheets (light and dark), through classes.
const highlight = HighlightStyle.define([
  { tag: tags.heading, class: 'md-src-heading' },
  { tag: [tags.emphasis], class: 'md-src-emphasis' },
  { tag: [tags.strong], class: 'md-src-strong' },
  { tag: [tags.link, tags.url], class: 'md-src-link' },
  { tag: [tags.monospace], class: 'md-src-code' },
  { tag: [tags.processingInstruction, tags.meta, tags.contentSeparator], class: 'md-src-mark' },
  { tag: [tags.quote], class: 'md-src-quote' },
  { tag: [tags.comment], class: 'md-src-comment' },
]);

// `parent`: the element it lives in; `file`: the document's text; `onEdit()` at every change of
// the text. Answers the view's controls.
export function createSourceEditor(parent, file, { onEdit = () => {} } = {}) {
  const source = sourceTextOf(file);
  const state = EditorState.create({
    doc: source.body,
    extensions: [
      EditorState.lineSeparator.of(source.separator),
      history(),
      drawSelection(),
      highlightActiveLine(),
      EditorView.lineWrapping,
      markdown(),
      syntaxHighlighting(highlight),
      search({ top: true }),
      highlightSelectionMatches(),
      keymap.of([{ key: 'Mod-h', run: openSearchPanel }, ...searchKeymap, ...historyKeymap, indentWithTab, ...defaultKeymap]),
      EditorView.contentAttributes.of({ spellcheck: 'true', 'aria-label': 'Markdown source' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) onEdit();
      }),
    ],
  });
  const view = new EditorView({ state, parent });

  // The file's text as the view holds it now.
  const text = () => fileTextOf(source, view.state.doc.toJSON(), source.separator);

  // The line (1-based) of an offset in the file's text after its byte-order mark, and back.
  function lineOfOffset(offset) {
    const before = source.body.slice(0, Math.max(0, offset));
    return before.split(source.separator).length;
  }
  function offsetOfLine(line) {
    const lines = view.state.doc.toJSON().slice(0, Math.max(0, line - 1));
    return lines.reduce((sum, content) => sum + content.length + source.separator.length, 0);
  }

  // Puts the caret at the start of `line` and shows that line at the top.
  function showLine(line) {
    const target = view.state.doc.line(Math.max(1, Math.min(line, view.state.doc.lines)));
    view.dispatch({ selection: { anchor: target.from }, effects: EditorView.scrollIntoView(target.from, { y: 'start' }) });
  }

  // The line the caret is on, or the first line in view when the view does not have the focus.
  function currentLine() {
    if (view.hasFocus) return view.state.doc.lineAt(view.state.selection.main.head).number;
    const top = view.lineBlockAtHeight(view.scrollDOM.scrollTop);
    return view.state.doc.lineAt(top.from).number;
  }

  return {
    view,
    text,
    lineOfOffset,
    offsetOfLine,
    showLine,
    currentLine,
    focus: () => view.focus(),
    destroy: () => view.destroy(),
  };
}
