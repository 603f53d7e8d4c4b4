// @vitest-environment jsdom
// Each wrapper calls the command its entry in COMMANDS names, so the list the backend test
// compares with the command table is the list the page really calls.
import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import * as commands from './commands';

type Wrapper = (...args: unknown[]) => Promise<unknown>;

describe('command wrappers', () => {
  const entries = Object.entries(commands.COMMANDS) as [string, commands.CommandName][];
  it.each(entries)('%s calls %s', async (wrapper, name) => {
    const shell = installFakeShell();
    shell.on(name, () => null);
    const call = (commands as unknown as Record<string, Wrapper>)[wrapper];
    expect(call).toBeTypeOf('function');
    await call('/p/a.png', 'b.png');
    expect(shell.calls.map((c) => c.cmd)).toEqual([name]);
  });
});
