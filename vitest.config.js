import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'happy-dom',
    include: ['tests/page/**/*.test.js', 'tests/scripts/**/*.test.js'],
  },
});
