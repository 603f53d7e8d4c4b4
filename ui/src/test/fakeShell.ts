// A stand-in for the window shell in component tests: commands answer from handlers the test
// sets (a missing handler rejects as the shell does for an unknown command), every call is
// recorded, and events can be emitted to the page's listeners.
import type { CommandName } from '../bridge/commands';
import { useAppStore, initialState } from '../store/appStore';

/** A backend command of the page's list, or a shell service (`plugin:…`). */
export type ShellCommand = CommandName | `plugin:${string}`;

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeShell {
  calls: Call[] = [];
  handlers = new Map<string, Handler>();
  private listeners = new Map<number, { event: string; handler: (e: unknown) => void }>();
  private nextId = 1;

  /** Local files that the page fetches through their local-file URLs, by path: the status to
   * answer with (200 answers a few bytes), or a promise of it. A path not listed never answers. */
  files = new Map<string, number | Promise<number>>();
  /** The status for a path not listed; null: it never answers. */
  unlisted: number | null = null;
  /** The paths fetched through local-file URLs, in order. */
  fetched: string[] = [];
  /** The same fetches' whole URLs, queries included. */
  fetchedUrls: string[] = [];

  /** The bodies posted to the app scheme's staging URL, in order; each is answered with its
   * number (from 1) as its token. */
  staged: unknown[] = [];

  readonly fetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = String(input instanceof Request ? input.url : input);
    if (url === 'quorv://localhost/.stage' && init?.method === 'POST') {
      this.staged.push(init.body);
      return Promise.resolve(new Response(String(this.staged.length)));
    }
    const prefix = 'quorv-file://localhost/';
    if (!url.startsWith(prefix)) return Promise.reject(new TypeError(`no network in tests: ${url}`));
    const path = decodeURIComponent(url.slice(prefix.length).split('?')[0]);
    this.fetched.push(path);
    this.fetchedUrls.push(url);
    const status = this.files.get(path) ?? this.unlisted ?? undefined;
    if (status === undefined) return new Promise(() => {});
    return Promise.resolve(status).then(
      (code) =>
        new Response(code === 200 ? new Uint8Array([137, 80, 78, 71]) : null, {
          status: code,
          statusText: code === 200 ? 'OK' : 'Not Found',
        }),
    );
  };

  /** Answers `cmd` with `handler`'s value (a thrown value or rejected promise rejects). */
  on(cmd: ShellCommand, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: ShellCommand): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  emit(event: string, payload: unknown): void {
    for (const [id, l] of [...this.listeners]) {
      if (l.event === event) l.handler({ event, id, payload });
    }
  }

  readonly object = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      this.calls.push({ cmd, args });
      const handler = this.handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      return await handler(args);
    },
    listen: async (event: string, handler: (e: unknown) => void) => {
      const id = this.nextId++;
      this.listeners.set(id, { event, handler });
      return () => {
        this.listeners.delete(id);
      };
    },
    convertFileSrc: (path: string) => 'quorv-file://localhost/' + encodeURIComponent(path),
  };
}

/** Installs a fresh fake shell as window.__QUORV_SHELL__ and resets the store. */
export function installFakeShell(): FakeShell {
  const shell = new FakeShell();
  const g = globalThis as unknown as { window?: Record<string, unknown> };
  g.window ??= g as Record<string, unknown>;
  g.window.__QUORV_SHELL__ = shell.object;
  globalThis.fetch = shell.fetch;
  useAppStore.setState(initialState());
  return shell;
}

/** Lets pending promise callbacks run. */
export async function flush(times = 5): Promise<void> {
  for (let i = 0; i < times; i++) await Promise.resolve();
}
