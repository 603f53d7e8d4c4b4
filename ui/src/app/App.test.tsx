// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store/appStore';
import { flush, installFakeShell, type FakeShell } from '../test/fakeShell';
import App from './App';

const root = () => document.querySelector('[data-model-dialog]');

interface Deferred {
  promise: Promise<void>;
  resolve: () => void;
  reject: (err: unknown) => void;
}
function deferred(): Deferred {
  let resolve!: () => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<void>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

// jsdom draws nothing and has no decode(): a picture counts as decoded at once unless a test says.
const hadDecode = 'decode' in HTMLImageElement.prototype;
beforeEach(() => {
  if (!hadDecode) {
    Object.defineProperty(HTMLImageElement.prototype, 'decode', {
      configurable: true,
      writable: true,
      value: () => Promise.resolve(),
    });
  }
});
afterEach(() => {
  if (!hadDecode) delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
});

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  shell.on('generate_thumbnail', () => 'data:image/png;base64,T');
});
afterEach(() => vi.restoreAllMocks());

describe('start-up behind the splash', () => {
  it('files dropped on the window while the splash is up are listed once the layout shows', async () => {
    let answer!: (v: unknown) => void;
    shell.on('check_model', () => new Promise((r) => (answer = r)));
    render(<App />);
    await act(() => flush());
    expect(screen.getByText('正在初始化...')).toBeInTheDocument();
    expect(shell.listenerCount('file-drop')).toBe(1);
    act(() => shell.emit('file-drop', { paths: ['/d/one.png', '/d/notes.txt', '/d/two.jpg'], position: { x: 1, y: 1 } }));
    await act(() => flush());
    expect(useAppStore.getState().tasks.map((t) => t.fileName)).toEqual(['one.png', 'two.jpg']);
    await act(async () => {
      answer({ exists: false, path: '/m/model.onnx', size_bytes: null });
      await flush();
    });
    expect(screen.queryByText('正在初始化...')).toBeNull();
    expect(screen.getByText('one.png')).toBeInTheDocument();
    expect(screen.getByText('two.jpg')).toBeInTheDocument();
    expect(root()).toHaveAttribute('data-model-dialog', 'open');
    expect(useAppStore.getState().modelStatus).toMatchObject({ exists: false, downloading: false });
    expect(shell.callsOf('init_model')).toEqual([]);
  });

  it('files the shell refused at the drop are reported on the console, never listed', async () => {
    shell.on('check_model', () => ({ exists: false, path: '/m/model.onnx', size_bytes: null }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<App />);
    await act(() => flush());
    act(() =>
      shell.emit('file-drop', { paths: ['/d/\uFFFD_x.png'], refused: ['"/d/\\xff_x.png"'], position: { x: 1, y: 1 } }),
    );
    await act(() => flush());
    expect(useAppStore.getState().tasks.map((t) => t.filePath)).toEqual(['/d/\uFFFD_x.png']);
    expect(warn).toHaveBeenCalledWith('拖入文件被拒绝:', '"/d/\\xff_x.png"', '文件名不是有效的 UTF-8');
  });

  it('a present model is loaded before the layout shows, and no dialog is asked for', async () => {
    let loaded!: () => void;
    shell.on('check_model', () => ({ exists: true, path: '/m/model.onnx', size_bytes: 1234 }));
    shell.on('init_model', () => new Promise<null>((r) => (loaded = () => r(null))));
    render(<App />);
    await act(() => flush());
    expect(shell.callsOf('init_model')).toEqual([{ modelPath: '/m/model.onnx', provider: 'coreml' }]);
    expect(screen.getByText('正在初始化...')).toBeInTheDocument();
    await act(async () => {
      loaded();
      await flush();
    });
    expect(screen.getByText('拖拽或点击添加')).toBeInTheDocument();
    expect(root()).toHaveAttribute('data-model-dialog', 'closed');
    expect(useAppStore.getState().modelStatus).toMatchObject({
      exists: true,
      path: '/m/model.onnx',
      size: 1234,
      progress: 100,
      loaded: true,
      loading: false,
    });
  });

  it.each([
    { name: 'a model that fails to load warns and asks for the dialog', exists: true, initFails: true,
      checkFails: false, warning: '模型加载到内存失败:', dialog: 'open' },
    { name: 'a failing check warns and asks for the dialog', exists: false, initFails: false, checkFails: true,
      warning: '模型检查失败:', dialog: 'open' },
  ])('$name', async ({ exists, initFails, checkFails, warning, dialog }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.on('check_model', () => {
      if (checkFails) throw 'disk gone';
      return { exists, path: '/m/model.onnx', size_bytes: 5 };
    });
    shell.on('init_model', () => {
      if (initFails) throw 'bad model';
      return null;
    });
    render(<App />);
    await act(() => flush(10));
    expect(screen.getByText('拖拽或点击添加')).toBeInTheDocument();
    expect(warn).toHaveBeenCalledWith(warning, checkFails ? 'disk gone' : 'bad model');
    expect(root()).toHaveAttribute('data-model-dialog', dialog);
  });

  // The web view may load an element's picture anew, however long ago another image of the same
  // address was decoded: only the title bar's own logo tells when the layout can show it.
  it.each([
    { name: 'decoded', settle: (d: Deferred) => d.resolve(), warned: false },
    { name: 'failed to load', settle: (d: Deferred) => d.reject(new Error('gone')), warned: true },
  ])('the splash stays over the built layout until the title bar logo has $name', async ({ settle, warned }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const own: Deferred[] = [];
    // Pictures outside the page decode at once; the title bar's waits for the test.
    vi.spyOn(HTMLImageElement.prototype, 'decode').mockImplementation(function (this: HTMLImageElement) {
      if (!this.closest('[data-testid=title-bar]')) return Promise.resolve();
      const d = deferred();
      own.push(d);
      return d.promise;
    });
    shell.on('check_model', () => ({ exists: false, path: '', size_bytes: null }));
    render(<App />);
    await act(() => flush());
    expect(screen.getByText('Quorv Desktop')).toBeInTheDocument();
    expect(screen.getByText('正在初始化...')).toBeInTheDocument();
    expect(own.length).toBeGreaterThan(0);
    await act(async () => {
      own.forEach(settle);
      await flush();
    });
    expect(screen.queryByText('正在初始化...')).toBeNull();
    expect(screen.getByAltText('Quorv')).toBeInTheDocument();
    expect(warn.mock.calls.some(([text]) => text === '标志图片加载失败:')).toBe(warned);
  });

  it('leaves the file-drop event when it goes', async () => {
    shell.on('check_model', () => ({ exists: false, path: '', size_bytes: null }));
    const view = render(<App />);
    await act(() => flush());
    expect(shell.listenerCount('file-drop')).toBe(1);
    view.unmount();
    expect(shell.listenerCount('file-drop')).toBe(0);
  });
});
