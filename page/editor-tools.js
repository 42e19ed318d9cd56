// The tools around the editor that follow whichever document it shows: the find bar at
// the top of the editor area, the word count at the right end of the toolbar and the
// outline in the sidebar (whose file tree then goes into a view of its own). They are
// built here rather than written in index.html, so the page's fixed skeleton stays as it is.
import { createFindBar } from './find/find-bar.js';
import { createWordCountDisplay } from './word-count-display.js';
import { createSidebarViews } from './outline.js';
import { selectWordOnContextMenu } from './editor/spelling.js';

// `sidebarViews` are further views of the sidebar beside Files and Outline (outline.js);
// answers the sidebar's views ({ show(name), view }), or null without a sidebar.
export function initEditorTools(root = document, { sidebarViews = [] } = {}) {
  const editor = root.getElementById('editor');
  if (!editor) return null;
  const area = root.createElement('div');
  area.id = 'editor-area';
  const bar = root.createElement('div');
  bar.id = 'find-bar';
  bar.hidden = true;
  editor.replaceWith(area);
  area.append(bar, editor);
  createFindBar(bar, { root });

  const toolbar = root.getElementById('toolbar');
  if (toolbar) {
    const count = root.createElement('span');
    count.id = 'word-count';
    toolbar.append(count);
    createWordCountDisplay(count);
  }

  const sidebar = root.getElementById('sidebar');
  const views = sidebar ? createSidebarViews(sidebar, { views: sidebarViews }) : null;

  selectWordOnContextMenu(root);
  return views;
}
