// The interface's import boundaries, as an ESLint rule. A feature (src/features/<name>/) is
// reached from outside only through its index: no other feature and no other part of the
// page imports its internals. The parts below the features (bridge, canvas, components, export,
// lib, store) never import a feature at all.
import path from 'node:path';

const BELOW_FEATURES = ['bridge', 'canvas', 'components', 'export', 'lib', 'store'];

/** Where a file lies under src/: its top folder and, inside features/, the feature's name. */
function placeOf(srcDir, file) {
  const rel = path.relative(srcDir, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  const parts = rel.split(path.sep);
  return { top: parts[0], feature: parts[0] === 'features' ? parts[1] : undefined, parts };
}

/** The breach of an import of `source` from `file`, or null. */
export function importBreach(srcDir, file, source) {
  if (!source.startsWith('.')) return null;
  const from = placeOf(srcDir, file);
  const to = placeOf(srcDir, path.resolve(path.dirname(file), source));
  if (!from || !to || to.top !== 'features' || !to.feature) return null;
  if (BELOW_FEATURES.includes(from.top)) {
    return `src/${from.top} is below the features and may not import features/${to.feature}`;
  }
  if (from.feature === to.feature) return null;
  const isIndex = to.parts.length === 2 || (to.parts.length === 3 && /^index(\.tsx?)?$/.test(to.parts[2]));
  if (isIndex) return null;
  return `features/${to.feature} is imported through its index ('${path.posix.join(
    ...path.relative(path.dirname(file), path.join(srcDir, 'features', to.feature)).split(path.sep),
  )}'), not its internals`;
}

/** @type {import('eslint').Rule.RuleModule} */
const rule = {
  meta: {
    type: 'problem',
    docs: { description: 'features are imported only through their index; lower layers never import them' },
    schema: [{ type: 'object', properties: { srcDir: { type: 'string' } }, additionalProperties: false }],
  },
  create(context) {
    const srcDir = context.options[0]?.srcDir ?? path.join(context.cwd, 'src');
    const check = (node) => {
      if (!node.source || typeof node.source.value !== 'string') return;
      const breach = importBreach(srcDir, context.filename, node.source.value);
      if (breach) context.report({ node: node.source, message: breach });
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};

export default { rules: { 'import-boundaries': rule } };
