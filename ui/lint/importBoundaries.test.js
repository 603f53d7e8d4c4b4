// The import boundaries through the project's own ESLint configuration: each case is linted as
// a file at its place in src/.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

const uiDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const eslint = new ESLint({ cwd: uiDir });

async function breaches(file, source) {
  const [result] = await eslint.lintText(`import { x } from '${source}';\nexport const y = x;\n`, {
    filePath: path.join(uiDir, file),
  });
  return result.messages.filter((m) => m.ruleId === 'quorv/import-boundaries').map((m) => m.message);
}

describe('import boundaries', () => {
  // The first lint loads the TypeScript parser, which takes seconds on a busy machine.
  beforeAll(() => eslint.lintText('', { filePath: path.join(uiDir, 'src/lib/warm.ts') }), 120_000);

  it.each([
    // [file, import, breach text or null]
    ['src/lib/names.ts', '../features/tasks', 'src/lib is below the features'],
    ['src/store/state.ts', '../features/tasks/TaskList', 'src/store is below the features'],
    ['src/bridge/commands.ts', '../features/model', 'src/bridge is below the features'],
    ['src/features/settings/processing.ts', '../preview/resultPreview', "through its index ('../preview')"],
    ['src/features/preview/engine/scene.ts', '../../tasks/addImageFiles', "through its index ('../../tasks')"],
    ['src/app/App.tsx', '../features/tasks/TaskList', "through its index ('../features/tasks')"],
    ['src/features/settings/processing.ts', '../preview', null],
    ['src/features/settings/processing.ts', '../preview/index', null],
    ['src/features/preview/engine/scene.ts', '../PreviewCanvas', null],
    ['src/features/tasks/TaskList.tsx', '../../lib/imageFiles', null],
    ['src/app/App.tsx', '../features/tasks', null],
    ['src/lib/names.ts', 'react', null],
  ])('%s importing %s', async (file, source, want) => {
    const found = await breaches(file, source);
    if (want === null) expect(found).toEqual([]);
    else expect(found).toEqual([expect.stringContaining(want)]);
  });
});
