// @vitest-environment jsdom
// The model dialog during a download: its progress, notes and close rules, and the events
// and replies in the backend's order.
import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { MODEL_DOWNLOAD_COMPLETE, MODEL_DOWNLOAD_PROGRESS, MODEL_DOWNLOAD_STAGE } from '../../bridge';
import { useAppStore } from '../../store/appStore';
import {
  MB,
  nextDownload,
  MODEL_PATH,
  progress,
  shell,
  download,
  show,
  emit,
  settle,
  isOpen,
  setUpModelDialog,
} from './modelDialogTestKit';

setUpModelDialog();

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
    nextDownload();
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
