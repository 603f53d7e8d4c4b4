// The page side of the command bridge, run against the real injected script with a fake
// shell that answers the way the native side does: each call once, by id, possibly later
// and out of order.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { convertFileSrc, getVersion, invoke, listen, openDialog } from './shell';

const SCRIPT = readFileSync(
  fileURLToPath(new URL('../../../src/shell/page_bridge.js', import.meta.url)),
  'utf8',
);

interface Posted {
  id: number;
  cmd: string;
  args?: Record<string, unknown>;
  bytes?: number[];
}

interface Shell {
  settle(id: number, ok: boolean, value: unknown): void;
  deliver(event: string, payload: unknown): void;
}

class FakeShell {
  posted: Posted[] = [];
  listening = new Map<number, string>();
  autoAnswer = true;
  window: Record<string, unknown> = {};

  constructor() {
    this.window.webkit = {
      messageHandlers: { quorv: { postMessage: (m: Posted) => this.receive(m) } },
    };
    new Function('window', SCRIPT)(this.window);
  }

  get api(): Shell {
    return this.window.__QUORV_SHELL__ as Shell;
  }

  private receive(m: Posted) {
    // Messages cross a process boundary: the shell sees a copy, never the page's object.
    this.posted.push(JSON.parse(JSON.stringify(m)));
    if (this.autoAnswer) queueMicrotask(() => this.answer(m));
  }

  answer(m: Posted) {
    const args = m.args ?? {};
    switch (m.cmd) {
      case 'is_model_loaded':
        return this.api.settle(m.id, true, false);
      case 'plugin:app|version':
        return this.api.settle(m.id, true, '0.3.0');
      case 'plugin:dialog|open':
        return this.api.settle(m.id, true, ['/tmp/a.png']);
      case 'plugin:event|listen':
        this.listening.set(args.handler as number, args.event as string);
        return this.api.settle(m.id, true, args.handler);
      case 'plugin:event|unlisten':
        this.listening.delete(args.eventId as number);
        return this.api.settle(m.id, true, null);
      default:
        return this.api.settle(m.id, false, `Command ${m.cmd} not found`);
    }
  }
}

let shell: FakeShell;

beforeEach(() => {
  shell = new FakeShell();
  (globalThis as Record<string, unknown>).window = shell.window;
});

afterEach(() => {
  delete (globalThis as Record<string, unknown>).window;
});

describe('invoke', () => {
  it('posts name, id and arguments and resolves with the answer', async () => {
    await expect(invoke('is_model_loaded')).resolves.toBe(false);
    await expect(getVersion()).resolves.toBe('0.3.0');
    expect(shell.posted).toEqual([
      { id: 1, cmd: 'is_model_loaded', args: {} },
      { id: 2, cmd: 'plugin:app|version', args: {} },
    ]);
  });

  it('rejects with the error text exactly as the shell sent it', async () => {
    await expect(invoke('nope', { a: 1 })).rejects.toBe('Command nope not found');
  });

  it('routes answers that arrive out of order to their own calls', async () => {
    shell.autoAnswer = false;
    const first = invoke('first');
    const second = invoke('second');
    const [a, b] = shell.posted;
    shell.api.settle(b.id, true, 'two');
    shell.api.settle(a.id, false, 'one failed');
    await expect(second).resolves.toBe('two');
    await expect(first).rejects.toBe('one failed');
  });

  it('settles a call only once; late or unknown answers are ignored', async () => {
    shell.autoAnswer = false;
    const call = invoke('x');
    const id = shell.posted[0].id;
    shell.api.settle(id, true, 'first');
    shell.api.settle(id, false, 'second');
    shell.api.settle(999, true, 'stray');
    await expect(call).resolves.toBe('first');
  });

  it('sends a byte buffer as bytes, not as JSON arguments', async () => {
    shell.autoAnswer = false;
    const w = shell.window.__QUORV_SHELL__ as { invoke(c: string, a: unknown): Promise<unknown> };
    void w.invoke('raw', new Uint8Array([1, 2, 255]).subarray(1));
    expect(shell.posted[0]).toEqual({ id: 1, cmd: 'raw', bytes: [2, 255] });
  });

  it('passes the open dialog options through', async () => {
    const filters = [{ name: '图片', extensions: ['png', 'jpg'] }];
    await expect(openDialog({ multiple: true, filters })).resolves.toEqual(['/tmp/a.png']);
    expect(shell.posted[0].args).toEqual({ options: { multiple: true, filters } });
  });

  it('rejects when the page runs outside the window shell', async () => {
    delete (globalThis as Record<string, unknown>).window;
    await expect(invoke('is_model_loaded')).rejects.toMatch(/Quorv Desktop/);
  });
});

describe('events', () => {
  it('delivers only the subscribed event until unlisten', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<{ paths: string[] }>('file-drop', (e) => seen.push(e.payload));
    expect([...shell.listening.values()]).toEqual(['file-drop']);

    shell.api.deliver('file-drop', { paths: ['/a.png'] });
    shell.api.deliver('model-download-progress', { percentage: 5 });
    expect(seen).toEqual([{ paths: ['/a.png'] }]);

    unlisten();
    await Promise.resolve();
    shell.api.deliver('file-drop', { paths: ['/b.png'] });
    expect(seen).toHaveLength(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(shell.listening.size).toBe(0);
  });

  it('drops the handler when the shell refuses the subscription', async () => {
    shell.autoAnswer = false;
    const pending = listen('bad name!', () => {
      throw new Error('must not be called');
    });
    shell.api.settle(shell.posted[0].id, false, 'invalid event name');
    await expect(pending).rejects.toBe('invalid event name');
    expect(() => shell.api.deliver('bad name!', null)).not.toThrow();
  });

  it('keeps delivering to other handlers when one throws', async () => {
    const seen: string[] = [];
    await listen('e', () => {
      throw new Error('boom');
    });
    await listen('e', () => seen.push('second'));
    const original = console.error;
    console.error = () => {};
    try {
      shell.api.deliver('e', null);
    } finally {
      console.error = original;
    }
    expect(seen).toEqual(['second']);
  });
});

describe('convertFileSrc', () => {
  it('percent-encodes the whole path into one URL segment', () => {
    expect(convertFileSrc('/home/u/My Pics/猫 #1?.png')).toBe(
      'quorv-file://localhost/%2Fhome%2Fu%2FMy%20Pics%2F%E7%8C%AB%20%231%3F.png',
    );
  });
});
