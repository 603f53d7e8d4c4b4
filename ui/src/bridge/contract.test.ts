// The page's form of the contract shared with the backend is generated from
// contract/contract.json; this fails when that file changed and the module was not made again.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { COMMANDS, MODEL_DOWNLOAD_PROGRESS } from './commands';
import { CONTRACT } from './contract';

const source = JSON.parse(readFileSync(new URL('../../../contract/contract.json', import.meta.url), 'utf8'));

describe('the contract with the backend', () => {
  it('is the generated form of contract/contract.json', () => {
    expect(CONTRACT, 'run: python3 tools/gen_contract.py --ts ui/src/bridge/contract.ts').toEqual(source);
  });

  it('names the commands the page calls after their wrappers', () => {
    const called = source.commands.filter((c: { page?: string }) => c.page);
    expect(Object.keys(COMMANDS)).toHaveLength(called.length);
    for (const c of called) expect(COMMANDS).toHaveProperty(c.page, c.name);
    expect(MODEL_DOWNLOAD_PROGRESS).toBe('model-download-progress');
  });
});
