import { defineConfig } from 'vite';
import { asciiScripts } from './tools/ascii-scripts.js';

// The page is served from veltrin://localhost/ out of the executable; relative URLs keep
// chunks and fonts loading under that scheme.
export default defineConfig({
  root: 'page',
  base: './',
  // Scripts are built in plain ASCII (other characters as escapes); see ascii-scripts.js.
  esbuild: { charset: 'ascii' },
  plugins: [asciiScripts()],
  build: {
    outDir: '../build/page',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 4096,
  },
});
