// Real Markdown for the page tests: the READMEs and change logs of the installed packages
// (node_modules, three folders deep), as sorted absolute paths.
import { readdirSync } from 'node:fs';
import path from 'node:path';

const modules = path.resolve(import.meta.dirname, '../../node_modules');

export function installedMarkdownFiles() {
  const found = [];
  const visit = (dir, depth) => {
    let entries;
    try {
      entries = readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory() && depth < 3 && entry.name !== '.bin') visit(full, depth + 1);
      else if (entry.isFile() && /^(readme|changelog|history)\.md$/i.test(entry.name)) found.push(full);
    }
  };
  visit(modules, 0);
  return found.sort();
}
