// The interface's only road to the window shell: commands, shell services, events and
// local-file URLs all go through the object that the shell injects into the page.

export type UnlistenFn = () => void;

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface FileDropPayload {
  paths: string[];
  position: { x: number; y: number };
  /** Dropped files whose names are not valid UTF-8, written with escapes: the shell refuses
   * them, since any text for them would name another file. */
  refused?: string[];
}

interface ShellObject {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (e: ShellEvent<unknown>) => void): Promise<UnlistenFn>;
  convertFileSrc(path: string): string;
}

/** The shell's event for files dropped on the window from the file manager. */
export const FILE_DROP_EVENT = 'file-drop';

const NO_SHELL = '界面未在 Quorv Desktop 窗口中运行';

function shell(): ShellObject | undefined {
  const w = (globalThis as { window?: { __QUORV_SHELL__?: ShellObject } }).window;
  return w?.__QUORV_SHELL__;
}

/** Calls a command or shell service; rejects with the shell's error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const s = shell();
  if (!s) return Promise.reject(NO_SHELL);
  return s.invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a named event; the returned function unsubscribes. */
export async function listen<T>(
  event: string,
  handler: (e: ShellEvent<T>) => void,
): Promise<UnlistenFn> {
  const s = shell();
  if (!s) throw NO_SHELL;
  return s.listen(event, handler as (e: ShellEvent<unknown>) => void);
}

/** The URL under which the page can load a local file. */
export function convertFileSrc(path: string): string {
  const s = shell();
  if (!s) throw NO_SHELL;
  return s.convertFileSrc(path);
}

/** The native open dialog: the chosen path(s), or null when cancelled. */
export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { options });
}

export function startDragging(): Promise<void> {
  return invoke<void>('plugin:window|start_dragging');
}

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}
