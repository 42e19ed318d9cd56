// The tools around the editor that follow whichever document it shows: the find bar at
// the top of the editor area. They are built here rather than written in index.html, so
// the page's fixed skeleton stays as it is.
import { createFindBar } from './find/find-bar.js';

export function initEditorTools(root = document) {
  const editor = root.getElementById('editor');
  if (!editor) return;
  const area = root.createElement('div');
  area.id = 'editor-area';
  const bar = root.createElement('div');
  bar.id = 'find-bar';
  bar.hidden = true;
  editor.replaceWith(area);
  area.append(bar, editor);
  createFindBar(bar, { root });
}
