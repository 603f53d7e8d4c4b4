// The model dialog's test set-up: a fake shell with the sources and a download the test
// settles, and the helpers to show the dialog and play the backend's events.
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { useAppStore } from '../../store/appStore';
import { ModelDialog } from './ModelDialog';

export const MB = 1048576;
export const MODEL_PATH = '/home/u/.local/share/com.quorv.studio/models/model.onnx';

export const SOURCES = [
  { id: 'modelscope', name: 'ModelScope', description: '魔搭社区，国内可直接访问', url: 'http://127.0.0.1:9/model.onnx', default: true },
  { id: 'huggingface', name: 'HuggingFace', description: '海外源，需科学上网', url: 'https://hf.example/model.onnx', default: false },
  { id: 'hf-mirror', name: 'HF Mirror', description: 'HuggingFace 国内镜像', url: 'https://mirror.example/model.onnx', default: false },
];

export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const progress = (bytes: number, total: number, speed: number) => ({
  bytes_downloaded: bytes,
  total_bytes: total,
  percentage: total > 0 ? (bytes / total) * 100 : 0,
  speed_mbps: speed,
  eta_seconds: 0,
});

export let shell: FakeShell;
export let download: ReturnType<typeof deferred<string>>;

export async function show() {
  const view = render(<ModelDialog />);
  await act(() => flush());
  return view;
}

export const emit = (event: string, payload: unknown) => act(() => shell.emit(event, payload));
export const settle = (fn: () => void) => act(async () => {
  fn();
  await flush();
});
export const isOpen = () => screen.queryByRole('dialog') !== null;
export const radio = (name: string) => screen.getByRole('radio', { name: new RegExp('^' + name) });

/** Before each test of the calling file: a fake shell with the sources and a download that
 * waits for the test, and the dialog open. */
/** The next download the shell answers: a fresh one the test settles. */
export function nextDownload() {
  download = deferred<string>();
}

export function setUpModelDialog() {
  beforeEach(() => {
    shell = installFakeShell();
    nextDownload();
    shell
      .on('get_model_sources', () => SOURCES)
      .on('download_model', () => download.promise)
      .on('cancel_download', () => null)
      .on('init_model', () => null);
    useAppStore.getState().setModelDialogOpen(true);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}
