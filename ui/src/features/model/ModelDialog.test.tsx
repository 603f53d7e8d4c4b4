// @vitest-environment jsdom
// The model dialog against a fake shell: its states, the download's events and replies in the
// backend's order, cancelling, the close rules and the self-close.
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODEL_DOWNLOAD_COMPLETE, MODEL_DOWNLOAD_PROGRESS, MODEL_DOWNLOAD_STAGE } from '../../bridge';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { useAppStore } from '../../store/appStore';
import { ModelDialog } from './ModelDialog';

const MB = 1048576;
const MODEL_PATH = '/home/u/.local/share/com.quorv.studio/models/model.onnx';

const SOURCES = [
  { id: 'modelscope', name: 'ModelScope', description: '魔搭社区，国内可直接访问', url: 'http://127.0.0.1:9/model.onnx', default: true },
  { id: 'huggingface', name: 'HuggingFace', description: '海外源，需科学上网', url: 'https://hf.example/model.onnx', default: false },
  { id: 'hf-mirror', name: 'HF Mirror', description: 'HuggingFace 国内镜像', url: 'https://mirror.example/model.onnx', default: false },
];

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const progress = (bytes: number, total: number, speed: number) => ({
  bytes_downloaded: bytes,
  total_bytes: total,
  percentage: total > 0 ? (bytes / total) * 100 : 0,
  speed_mbps: speed,
  eta_seconds: 0,
});

let shell: FakeShell;
let download: ReturnType<typeof deferred<string>>;

beforeEach(() => {
  shell = installFakeShell();
  download = deferred<string>();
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

async function show() {
  const view = render(<ModelDialog />);
  await act(() => flush());
  return view;
}

const emit = (event: string, payload: unknown) => act(() => shell.emit(event, payload));
const settle = (fn: () => void) => act(async () => {
  fn();
  await flush();
});
const isOpen = () => screen.queryByRole('dialog') !== null;
const radio = (name: string) => screen.getByRole('radio', { name: new RegExp('^' + name) });

describe('missing model', () => {
  it('lists the sources, pre-selects the default one and downloads from it', async () => {
    await show();
    expect(screen.getByText('需要下载 AI 模型')).toBeInTheDocument();
    expect(screen.getByText('首次使用需要下载 BiRefNet 模型（约 900 MB）')).toBeInTheDocument();
    expect(screen.getByText('模型: birefnet.onnx (FP32)')).toBeInTheDocument();
    expect(screen.getByText('大小: ~900 MB')).toBeInTheDocument();
    expect(screen.getAllByRole('radio').map((r) => r.textContent)).toEqual([
      'ModelScope魔搭社区，国内可直接访问',
      'HuggingFace海外源，需科学上网',
      'HF MirrorHuggingFace 国内镜像',
    ]);
    expect(radio('ModelScope')).toHaveAttribute('aria-checked', 'true');
    expect(shell.callsOf('get_model_sources')).toHaveLength(1);

    await userEvent.click(radio('HF Mirror'));
    expect(radio('HF Mirror')).toHaveAttribute('aria-checked', 'true');
    expect(radio('ModelScope')).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toEqual([{ sourceUrl: 'https://mirror.example/model.onnx' }]);
  });

  it.each([
    ['no source is marked default', () => SOURCES.map((s) => ({ ...s, default: false }))],
    ['the sources cannot be listed', () => Promise.reject('boom')],
  ])('starts nothing while no card is chosen: %s', async (_what, answer) => {
    shell.on('get_model_sources', answer);
    await show();
    for (const r of screen.queryAllByRole('radio')) expect(r).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toHaveLength(0);
    expect(useAppStore.getState().modelStatus.downloading).toBe(false);
  });

  it('downloads from a card chosen after an answer without a default', async () => {
    shell.on('get_model_sources', () => SOURCES.map((s) => ({ ...s, default: false })));
    await show();
    await userEvent.click(radio('HuggingFace'));
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toEqual([{ sourceUrl: 'https://hf.example/model.onnx' }]);
  });

  it('closes on "稍后再说" and on Escape', async () => {
    await show();
    await userEvent.click(screen.getByText('稍后再说'));
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
    act(() => useAppStore.getState().setModelDialogOpen(true));
    await userEvent.keyboard('{Escape}');
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
  });
});

describe('downloading', () => {
  it('shows preparing, then percentage, sizes, speed, time left and the resume hint', async () => {
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    expect(screen.getByText('准备中...')).toBeInTheDocument();
    expect(screen.getByText('取消下载')).toBeInTheDocument();
    expect(screen.queryByText('开始下载')).toBeNull();
    expect(screen.queryByText('稍后再说')).toBeNull();
    expect(screen.queryByRole('radio')).toBeNull();

    emit(MODEL_DOWNLOAD_PROGRESS, progress(0, 900 * MB, 0));
    expect(screen.getByText('准备中...')).toBeInTheDocument();

    emit(MODEL_DOWNLOAD_PROGRESS, progress(225 * MB, 900 * MB, 0.5));
    expect(screen.queryByText('准备中...')).toBeNull();
    expect(screen.getByText('25.0%')).toBeInTheDocument();
    expect(screen.getByText('225.0 MB / 900.0 MB')).toBeInTheDocument();
    expect(screen.getByText('512 KB/s')).toBeInTheDocument();
    // 675 MB left at 0.5 MB/s: 1350 s.
    expect(screen.getByText('剩余时间: 22分30秒')).toBeInTheDocument();
    expect(screen.getByText('支持断点续传，关闭应用后再次下载将从上次进度继续')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '25');
  });

  it('without a length shows the bytes received, no percentage and a bar that claims none', async () => {
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_PROGRESS, progress(84 * MB, 0, 2.34));
    expect(screen.getByText('已下载 84.0 MB')).toBeInTheDocument();
    expect(screen.queryByText(/%/)).toBeNull();
    expect(screen.queryByText(/ \/ /)).toBeNull();
    expect(screen.getByRole('progressbar')).not.toHaveAttribute('aria-valuenow');
    expect(screen.getByRole('progressbar')).toHaveAttribute('data-state', 'indeterminate');
    expect(screen.getByText('2.3 MB/s')).toBeInTheDocument();
    expect(screen.queryByText(/剩余时间/)).toBeNull();
  });

  it('shows the speed falling to 0 while nothing arrives, without a time left', async () => {
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_PROGRESS, progress(300 * MB, 900 * MB, 1.4));
    expect(screen.getByText('1.4 MB/s')).toBeInTheDocument();
    expect(screen.getByText(/剩余时间: /)).toBeInTheDocument();
    emit(MODEL_DOWNLOAD_PROGRESS, progress(300 * MB, 900 * MB, 0));
    expect(screen.getByText('0 KB/s')).toBeInTheDocument();
    expect(screen.queryByText(/剩余时间/)).toBeNull();
  });

  it('says so while another window downloads the model', async () => {
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_STAGE, { stage: 'waiting' });
    expect(screen.getByText('另一个窗口正在下载模型，等待其完成...')).toBeInTheDocument();
    expect(screen.queryByText('准备中...')).toBeNull();
    expect(screen.getByText('取消下载')).toBeEnabled();
  });

  it('says so when the partial file was discarded and the download started afresh', async () => {
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_PROGRESS, progress(100 * MB, 900 * MB, 3));
    emit(MODEL_DOWNLOAD_STAGE, { stage: 'restarted' });
    emit(MODEL_DOWNLOAD_PROGRESS, progress(MB, 900 * MB, 3));
    expect(screen.getByText('服务器无法继续上次的下载，已从头重新下载')).toBeInTheDocument();
    expect(screen.getByText('1.0 MB / 900.0 MB')).toBeInTheDocument();

    // A later download starts without the notice.
    await userEvent.click(screen.getByText('取消下载'));
    await settle(() => download.reject('下载已取消'));
    download = deferred<string>();
    await userEvent.click(screen.getByText('开始下载'));
    expect(screen.queryByText('服务器无法继续上次的下载，已从头重新下载')).toBeNull();
  });

  it('says that the whole file is being checked and offers no cancel meanwhile', async () => {
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_PROGRESS, progress(900 * MB, 900 * MB, 40));
    emit(MODEL_DOWNLOAD_STAGE, { stage: 'verifying' });
    expect(screen.getByText('正在校验模型...')).toBeInTheDocument();
    expect(screen.queryByText('100.0%')).toBeNull();
    expect(screen.getByText('取消下载').closest('button')).toBeDisabled();
    await userEvent.click(screen.getByText('取消下载'));
    expect(shell.callsOf('cancel_download')).toEqual([]);
    await userEvent.keyboard('{Escape}');
    expect(isOpen()).toBe(true);
  });

  it('ignores every request to close and hides the close cross', async () => {
    await show();
    expect(screen.getByRole('button', { name: 'Close' })).toBeInTheDocument();
    await userEvent.click(screen.getByText('开始下载'));
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    await userEvent.keyboard('{Escape}');
    expect(isOpen()).toBe(true);
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
  });

  it('takes the events, then the reply, in the backend order and loads the model once', async () => {
    let loaded!: () => void;
    shell.on('init_model', () => new Promise<null>((r) => (loaded = () => r(null))));
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_PROGRESS, progress(900 * MB, 900 * MB, 40));
    emit(MODEL_DOWNLOAD_COMPLETE, { exists: true, path: MODEL_PATH, size_bytes: 900 * MB });
    expect(shell.callsOf('init_model')).toEqual([]);
    expect(useAppStore.getState().modelStatus).toMatchObject({
      exists: true,
      path: MODEL_PATH,
      size: 900 * MB,
      downloading: false,
      loading: true,
      loaded: false,
      progress: 100,
    });

    // The reply loads the model; until the load has ended the dialog says so and stays.
    await settle(() => download.resolve(MODEL_PATH));
    expect(shell.callsOf('init_model')).toEqual([{ modelPath: MODEL_PATH, provider: 'coreml' }]);
    expect(screen.getByText('正在加载模型')).toBeInTheDocument();
    expect(screen.queryByText('开始下载')).toBeNull();
    expect(screen.queryByText('开始使用')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    await userEvent.keyboard('{Escape}');
    expect(isOpen()).toBe(true);

    await settle(() => loaded());
    expect(shell.callsOf('init_model')).toHaveLength(1);
    expect(screen.getByText('模型就绪')).toBeInTheDocument();
    expect(screen.getByText(`模型路径: ${MODEL_PATH}`)).toBeInTheDocument();
    expect(screen.getByText('开始使用')).toBeInTheDocument();
    expect(screen.queryByText('稍后再说')).toBeNull();
    expect(useAppStore.getState().modelStatus).toMatchObject({ loaded: true, loading: false });
    expect(useAppStore.getState().modelStatus.error).toBeUndefined();
  });
});

describe('a model file that does not load', () => {
  const REASON = '模型初始化失败: Protobuf parsing failed.';
  beforeEach(() => {
    useAppStore.getState().setModelStatus({ exists: true, path: MODEL_PATH, size: 5, loaded: false, error: REASON });
  });

  it('shows the reason and offers the download, which replaces the file', async () => {
    await show();
    expect(screen.getByText('模型无法加载')).toBeInTheDocument();
    expect(screen.getByText(REASON)).toBeInTheDocument();
    expect(screen.queryByText('模型就绪')).toBeNull();
    expect(screen.getByText('稍后再说')).toBeInTheDocument();
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toEqual([{ sourceUrl: SOURCES[0].url }]);
    expect(screen.queryByText(REASON)).toBeNull();
    emit(MODEL_DOWNLOAD_COMPLETE, { exists: true, path: MODEL_PATH, size_bytes: 900 * MB });
    await settle(() => download.resolve(MODEL_PATH));
    expect(screen.getByText('模型就绪')).toBeInTheDocument();
    expect(useAppStore.getState().modelStatus).toMatchObject({ loaded: true, size: 900 * MB });
  });

  it('does not close by itself', async () => {
    vi.useFakeTimers();
    await show();
    act(() => vi.advanceTimersByTime(2000));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
  });
});

describe('failed download', () => {
  it.each([
    ['a plain text', '服务器返回错误: 404 Not Found', '服务器返回错误: 404 Not Found'],
    ['an error object', new Error('下载中断: connection reset'), '下载中断: connection reset'],
    ['an empty text', '', '下载失败'],
  ])('shows the rejection (%s), then tries again with the same source', async (_what, rejection, shown) => {
    await show();
    await userEvent.click(radio('HuggingFace'));
    await userEvent.click(screen.getByText('开始下载'));
    await settle(() => download.reject(rejection));
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.queryByRole('radio')).toBeNull();
    expect(screen.getByText('稍后再说')).toBeInTheDocument();

    download = deferred<string>();
    await userEvent.click(screen.getByText('开始下载'));
    expect(screen.queryByText(shown)).toBeNull();
    expect(screen.getByText('准备中...')).toBeInTheDocument();
    expect(shell.callsOf('download_model').map((a) => a.sourceUrl)).toEqual([
      'https://hf.example/model.onnx',
      'https://hf.example/model.onnx',
    ]);
  });

  it('reports a model that fails to load after the reply', async () => {
    shell.on('init_model', () => Promise.reject(new Error('Invalid model')));
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    await settle(() => download.resolve(MODEL_PATH));
    expect(screen.getByText('模型初始化失败: Invalid model')).toBeInTheDocument();
    expect(useAppStore.getState().modelStatus).toMatchObject({ downloading: false, loading: false, loaded: false });
    expect(screen.queryByText('模型就绪')).toBeNull();
    expect(screen.getByText('开始下载')).toBeInTheDocument();
  });
});

describe('cancelling', () => {
  it.each([
    ['answers', () => null],
    ['fails', () => Promise.reject('unknown path')],
  ])('returns to the source list without an error when cancel_download %s', async (_what, answer) => {
    shell.on('cancel_download', answer);
    await show();
    await userEvent.click(screen.getByText('开始下载'));
    emit(MODEL_DOWNLOAD_PROGRESS, progress(100 * MB, 900 * MB, 3));
    await userEvent.click(screen.getByText('取消下载'));
    expect(shell.callsOf('cancel_download')).toEqual([{}]);
    expect(screen.getAllByRole('radio')).toHaveLength(3);
    await settle(() => download.reject('下载已取消'));
    expect(useAppStore.getState().modelStatus.error).toBeUndefined();
    expect(screen.getByText('开始下载')).toBeInTheDocument();
    expect(screen.getAllByRole('radio')).toHaveLength(3);

    // A new download starts from nothing, so the old figures are not shown as its progress.
    download = deferred<string>();
    await userEvent.click(screen.getByText('开始下载'));
    expect(screen.getByText('准备中...')).toBeInTheDocument();
  });
});

describe('lifetime', () => {
  it('detaches both events when it goes, and a late event changes nothing', async () => {
    const view = await show();
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(1);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(1);
    view.unmount();
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(0);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(0);
    const before = useAppStore.getState().modelStatus;
    shell.emit(MODEL_DOWNLOAD_PROGRESS, progress(MB, 2 * MB, 1));
    shell.emit(MODEL_DOWNLOAD_COMPLETE, { exists: true, path: MODEL_PATH, size_bytes: 1 });
    expect(useAppStore.getState().modelStatus).toBe(before);
  });

  it('removes a subscription that completes after it has gone', async () => {
    const view = render(<ModelDialog />);
    view.unmount();
    await act(() => flush());
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(0);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(0);
  });

  it('handles the events while closed', async () => {
    useAppStore.getState().setModelDialogOpen(false);
    await show();
    expect(isOpen()).toBe(false);
    emit(MODEL_DOWNLOAD_PROGRESS, progress(MB, 2 * MB, 1));
    expect(useAppStore.getState().modelStatus).toMatchObject({ downloading: true, progress: 50, bytesDownloaded: MB });
  });
});

describe('self-close', () => {
  beforeEach(() => vi.useFakeTimers());

  async function showReady() {
    act(() => useAppStore.getState().setModelStatus({ exists: true, loaded: true, path: MODEL_PATH }));
    return show();
  }

  it('closes 800 ms after the model is there', async () => {
    await showReady();
    act(() => vi.advanceTimersByTime(799));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
  });

  it('drops the timer when the model goes again', async () => {
    await showReady();
    act(() => vi.advanceTimersByTime(500));
    act(() => useAppStore.getState().setModelStatus({ exists: false }));
    act(() => vi.advanceTimersByTime(2000));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
  });

  it('drops the timer when the dialog closes first', async () => {
    await showReady();
    act(() => vi.advanceTimersByTime(500));
    act(() => within(screen.getByRole('dialog')).getByText('开始使用').click());
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
    act(() => useAppStore.getState().setModelDialogOpen(true));
    // Reopened: a fresh 800 ms, not the rest of the old timer.
    act(() => vi.advanceTimersByTime(400));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
    act(() => vi.advanceTimersByTime(400));
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
  });
});
