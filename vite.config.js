import { defineConfig } from 'vite';

// The page is served from veltrin://localhost/ out of the executable; relative URLs keep
// chunks and fonts loading under that scheme.
export default defineConfig({
  root: 'page',
  base: './',
  build: {
    outDir: '../build/page',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 4096,
  },
});
