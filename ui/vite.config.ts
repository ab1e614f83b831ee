import { defineConfig } from 'vitest/config';

// No React plugin: esbuild's automatic JSX runtime compiles the .tsx files.
export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  server: { port: 1420, strictPort: true },
  preview: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every font file and image stays a file of its own in dist/ (the asset table embeds the folder).
    assetsInlineLimit: 0,
    // The web views the page runs in support module preloading natively.
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
  },
});
