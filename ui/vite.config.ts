import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The build is embedded into the program: one page, one script, one stylesheet and the logo.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: '/',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    // One script and one stylesheet: nothing is split off.
    cssCodeSplit: false,
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    // Pure rules run on node; component tests opt into jsdom with a docblock.
    environment: 'node',
    include: ['src/**/*.test.{ts,tsx}', 'lint/**/*.test.js'],
    setupFiles: ['src/test/setup.ts'],
    // Component tests render whole panels on jsdom; on a small or busy machine one can take
    // longer than the default 5 s without anything being wrong.
    testTimeout: 30_000,
  },
});
