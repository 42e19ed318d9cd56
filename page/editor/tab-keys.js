// Tab and Shift+Tab inside the editor. They indent and outdent where that means something
// and otherwise do nothing visible; they never move the focus out of the editor (where
// the text typed next would go nowhere) and never insert spaces into prose (which a reader
// of the saved file would see as `&#x20;`).
//
// - In a list item: Tab makes the item a child of the one above, Shift+Tab moves it a
//   level out (out of the list at the top level).
// - In a table: Tab goes to the next cell, and from the last cell to a new row's first
//   cell; Shift+Tab goes to the previous cell.
// - In a code block the code editor has the keys (it indents and outdents lines) and this
//   plugin never sees them; Shift+Tab reaches it under its name (renameShiftTab).
//
// Also here, as it belongs to moving about a table: after the table's "add row" button the
// caret is in the new row's first cell (the editor's own control leaves the row selected,
// and typing then lands outside the table).

import { Plugin, PluginKey, TextSelection } from '@milkdown/kit/prose/state';
import { liftListItem, sinkListItem } from '@milkdown/kit/prose/schema-list';
import { CellSelection, TableMap, goToNextCell, isInTable, selectedRect } from '@milkdown/kit/prose/tables';

const tabKeysKey = new PluginKey('veltrin-tab-keys');

function insideNode(state, name) {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    if ($from.node(depth).type.name === name) return true;
  }
  return false;
}

// The caret at the start of the cell at `cellPos`.
function caretInCell(tr, cellPos) {
  return tr.setSelection(TextSelection.near(tr.doc.resolve(cellPos + 1)));
}

// A row after the table's last, each cell aligned as its column's header, with the caret in
// its first cell.
function addRowAndEnter(state, dispatch) {
  const rect = selectedRect(state);
  const { table, tableStart, map } = rect;
  const { table_row: rowType, table_cell: cellType } = state.schema.nodes;
  if (!rowType || !cellType) return false;
  const header = table.child(0);
  const cells = [];
  for (let column = 0; column < map.width; column += 1) {
    const headerCell = column < header.childCount ? header.child(column) : null;
    cells.push(cellType.createAndFill({ alignment: headerCell?.attrs.alignment ?? null }));
  }
  const rowPos = tableStart + table.content.size;
  const tr = state.tr.insert(rowPos, rowType.create(null, cells));
  dispatch(caretInCell(tr, rowPos + 1).scrollIntoView());
  return true;
}

function isLastCell(state) {
  const rect = selectedRect(state);
  return rect.bottom === rect.map.height && rect.right === rect.map.width;
}

// What Tab (forward) or Shift+Tab does at the selection. Always handled.
export function tabCommand(forward) {
  return (state, dispatch) => {
    const { list_item: listItem } = state.schema.nodes;
    if (listItem && insideNode(state, 'list_item')) {
      (forward ? sinkListItem(listItem) : liftListItem(listItem))(state, dispatch);
      return true;
    }
    if (isInTable(state)) {
      if (goToNextCell(forward ? 1 : -1)(state, dispatch)) return true;
      if (forward && isLastCell(state)) addRowAndEnter(state, dispatch);
      return true;
    }
    return true;
  };
}

function isPlainTab(event) {
  return event.key === 'Tab' && !event.ctrlKey && !event.metaKey && !event.altKey;
}

// WebKitGTK names the key of Shift+Tab (the keyboard's ISO_Left_Tab) "Unidentified", so no
// key map in the editor or its code blocks recognises it, and the browser's default moves
// the focus to the toolbar. Such a key is given again as the Tab it is, and its default
// is prevented.
export function renameShiftTab(event) {
  if (!event.isTrusted || event.key !== 'Unidentified' || event.keyCode !== 9) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  const { shiftKey, ctrlKey, altKey, metaKey } = event;
  const init = { key: 'Tab', code: 'Tab', shiftKey, ctrlKey, altKey, metaKey, bubbles: true, cancelable: true, composed: true };
  event.target.dispatchEvent(new KeyboardEvent('keydown', init));
}

// When the table's add-row button has just selected the new row, puts the caret in its
// first cell instead.
function enterAddedRow(view) {
  const { selection } = view.state;
  if (!(selection instanceof CellSelection) || !selection.isRowSelection()) return;
  const table = selection.$anchorCell.node(-1);
  const tableStart = selection.$anchorCell.start(-1);
  const map = TableMap.get(table);
  const rect = map.rectBetween(selection.$anchorCell.pos - tableStart, selection.$headCell.pos - tableStart);
  const firstCell = tableStart + map.map[rect.top * map.width];
  view.dispatch(caretInCell(view.state.tr, firstCell));
  view.focus();
}

export const tabKeysPlugin = new Plugin({
  key: tabKeysKey,
  props: {
    // As a DOM handler it comes before every key map (lists, tables and the editor's
    // indentation, which would insert spaces).
    handleDOMEvents: {
      keydown(view, event) {
        if (!isPlainTab(event)) return false;
        event.preventDefault();
        tabCommand(!event.shiftKey)(view.state, view.dispatch);
        return true;
      },
    },
  },
  view(view) {
    const onClick = (event) => {
      if (event.target instanceof Element && event.target.closest('[data-role="x-line-drag-handle"] .add-button')) {
        enterAddedRow(view);
      }
    };
    view.dom.addEventListener('click', onClick);
    view.dom.addEventListener('keydown', renameShiftTab, true);
    return {
      destroy() {
        view.dom.removeEventListener('click', onClick);
        view.dom.removeEventListener('keydown', renameShiftTab, true);
      },
    };
  },
});
