// Lint of the interface: ESLint's and typescript-eslint's recommended rules, and the import
// boundaries between the features and the layers below them (lint/importBoundaries.js).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import boundaries from './lint/importBoundaries.js';

const srcDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'src');

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { quorv: boundaries },
    rules: {
      'quorv/import-boundaries': ['error', { srcDir }],
      // `const { dropped: _, ...rest } = value` is how a member is left out of a copy.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
);
