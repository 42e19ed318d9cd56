import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { asciiScripts } from './tools/ascii-scripts.js';

// The editor's code reaches KaTeX through page/editor/katex-on-demand.js, which loads it
// when the page first needs it; that module alone imports the package itself.
const katexOnDemand = fileURLToPath(new URL('./page/editor/katex-on-demand.js', import.meta.url));
function katexWhenNeeded() {
  return {
    name: 'veltrin-katex-on-demand',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source === 'katex' && importer !== katexOnDemand) return katexOnDemand;
      return null;
    },
  };
}

// The faces the first screen uses (page/page-fonts.js) are written into index.html's font
// declarations as data: addresses: they are then there as soon as the page is parsed, before
// its first layout, without a request of their own.
const FIRST_FACES = /\/(noto-sans-latin-(400|700)-normal|noto-sans-latin-400-italic|noto-serif-latin-400-normal|space-mono-latin-400-normal)\.woff2$/;

// The page is served from veltrin://localhost/ out of the executable; relative URLs keep
// chunks and fonts loading under that scheme.
export default defineConfig({
  root: 'page',
  base: './',
  // Scripts are built in plain ASCII (other characters as escapes); see ascii-scripts.js.
  esbuild: { charset: 'ascii' },
  plugins: [katexWhenNeeded(), asciiScripts()],
  // Workers have no document: a package with a DOM build for browsers takes its plain
  // build there (resolved here under Node's conditions; the chunk parse worker's entity
  // decoding). Their scripts are plain ASCII too.
  worker: {
    format: 'es',
    plugins: () => [
      {
        name: 'veltrin-worker-builds',
        enforce: 'pre',
        resolveId(source) {
          if (source === 'decode-named-character-reference') return fileURLToPath(import.meta.resolve('decode-named-character-reference'));
          return null;
        },
      },
      asciiScripts(),
    ],
  },
  build: {
    outDir: '../build/page',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 4096,
    assetsInlineLimit: (file) => (FIRST_FACES.test(file) ? true : undefined),
  },
});
