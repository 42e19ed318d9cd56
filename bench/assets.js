// Figures of the page built into the executable, read from the asset table that
// tools/pack_assets generates: one row {"path", offset, compressed size, size} per file.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

function kindOf(file) {
  if (/\.(woff2?|ttf|otf)$/.test(file)) return 'fonts';
  if (file.endsWith('.js')) return 'js';
  if (file.endsWith('.css')) return 'css';
  if (file.endsWith('.html')) return 'html';
  return 'other';
}

// The files that index.html loads itself (module script and stylesheets), from the built
// page next to the native build; everything else is fetched on demand (fonts, code
// language modes). Empty when the built page is not there.
function entryFiles(buildDir) {
  const html = path.join(buildDir, '../page/index.html');
  if (!existsSync(html)) return [];
  const text = readFileSync(html, 'utf8');
  return [...text.matchAll(/(?:src|href)="\.?(\/assets\/[^"]+)"/g)].map((m) => m[1]);
}

// { count, compressed, uncompressed, kinds: { js|css|fonts|html|other: { count, compressed,
// uncompressed } }, entry: [{ path, compressed, uncompressed }] }, sizes in bytes.
export function assetFigures(buildDir) {
  const source = readFileSync(path.join(buildDir, 'generated/asset_table_data.cpp'), 'utf8');
  const rows = [...source.matchAll(/\{"([^"]+)", (\d+)u, (\d+)u, (\d+)u\}/g)].map((r) => ({
    path: r[1],
    compressed: Number(r[3]),
    uncompressed: Number(r[4]),
  }));
  const kinds = {};
  for (const row of rows) {
    const kind = (kinds[kindOf(row.path)] ??= { count: 0, compressed: 0, uncompressed: 0 });
    kind.count += 1;
    kind.compressed += row.compressed;
    kind.uncompressed += row.uncompressed;
  }
  const entryPaths = new Set(['/index.html', ...entryFiles(buildDir)]);
  return {
    count: rows.length,
    compressed: rows.reduce((sum, r) => sum + r.compressed, 0),
    uncompressed: rows.reduce((sum, r) => sum + r.uncompressed, 0),
    kinds,
    entry: rows.filter((r) => entryPaths.has(r.path)),
  };
}
