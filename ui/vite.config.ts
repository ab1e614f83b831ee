import { defineConfig } from 'vitest/config';

// The page renders with Preact through its React compatibility layer, in the build, the
// development server and the tests alike: a tenth of React DOM's script, which the web view
// parses and runs before the page's first command, and the tests check the renderer that ships.
// tsconfig.json maps the same names to Preact's types.
const preact = [
  { find: /^react-dom\/client$/, replacement: 'preact/compat/client' },
  { find: /^react-dom$/, replacement: 'preact/compat' },
  { find: /^react\/jsx-runtime$/, replacement: 'preact/jsx-runtime' },
  { find: /^react\/jsx-dev-runtime$/, replacement: 'preact/jsx-dev-runtime' },
  { find: /^react$/, replacement: 'preact/compat' },
];

// No React plugin: esbuild's automatic JSX runtime compiles the .tsx files.
export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  resolve: { alias: preact },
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
