/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

// The page lives in client/assets; its modules sit beside it in client/*.
export default defineConfig({
  root: here('./client/assets'),
  publicDir: false,
  plugins: [react(), tailwindcss()],
  resolve: { alias: { '@': here('./client') } },
  server: { port: 1420, strictPort: true, fs: { allow: [here('.')] } },
  build: {
    outDir: here('./build/web'),
    emptyOutDir: true,
    // Fonts and small files stay separate files: inlining them as data: would
    // put them outside the asset table and its content types.
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    root: here('.'),
    globals: true,
    environment: 'happy-dom',
    include: ['client/**/*.test.{ts,tsx}'],
    setupFiles: [here('./client/core/testSetup.ts')],
  },
});
