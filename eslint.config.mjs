// The rules the page's script and its unit tests are held to. The rule sets come from
// beside the linter that reads this file (tools/lint.sh installs them together, out of the
// source tree).
import { createRequire } from 'node:module';

const beside = createRequire(process.argv[1]);
const js = beside('@eslint/js');
const globals = beside('globals');

export default [
  js.configs.recommended,
  {
    files: ['web/page/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['tests/page/**/*.mjs', 'eslint.config.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
  },
  {
    rules: {
      'no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_' }],
      'prefer-const': 'error',
      'no-var': 'error',
      eqeqeq: ['error', 'always'],
      'no-shadow': 'error',
      'no-implicit-globals': 'error',
      'no-use-before-define': ['error', { functions: false, variables: false }],
    },
  },
];
