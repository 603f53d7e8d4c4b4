// @vitest-environment jsdom
// The model dialog when things go wrong: a file that does not load, a failed download, and
// cancelling.
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MODEL_DOWNLOAD_COMPLETE, MODEL_DOWNLOAD_PROGRESS } from '../../bridge';
import { useAppStore } from '../../store/appStore';
import {
  MB,
  nextDownload,
  MODEL_PATH,
  SOURCES,
  progress,
  shell,
  download,
  show,
  emit,
  settle,
  radio,
  setUpModelDialog,
} from './modelDialogTestKit';

setUpModelDialog();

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

    nextDownload();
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
    nextDownload();
    await userEvent.click(screen.getByText('开始下载'));
    expect(screen.getByText('准备中...')).toBeInTheDocument();
  });
});
