import { defineConfig } from 'vitest/config';

// The shipped page renders with Preact through its React compatibility layer: a tenth of React
// DOM's script, which the web view parses and runs before the page's first command. The page's
// own tests (mode "test") and the development server keep React itself.
const preactInBuild = [
  { find: /^react-dom\/client$/, replacement: 'preact/compat/client' },
  { find: /^react-dom$/, replacement: 'preact/compat' },
  { find: /^react\/jsx-runtime$/, replacement: 'preact/jsx-runtime' },
  { find: /^react$/, replacement: 'preact/compat' },
];

// No React plugin: esbuild's automatic JSX runtime compiles the .tsx files.
export default defineConfig(({ command, mode }) => ({
  base: '/',
  esbuild: { jsx: 'automatic' },
  resolve: { alias: command === 'build' && mode !== 'test' ? preactInBuild : [] },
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
}));
