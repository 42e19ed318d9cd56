// The document's body as the HTML export and the print view render it: front matter, where
// the editor recognises one, is data about the document, not part of its text, so it is left
// out; everything else is rendered as is.

import { splitFrontMatter } from '../editor/front-matter.js';
import { exportRenderer } from './export-renderer.js';

export function renderDocument(markdown) {
  return exportRenderer.render(splitFrontMatter(markdown).body);
}
