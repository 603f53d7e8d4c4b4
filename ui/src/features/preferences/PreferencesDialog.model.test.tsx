// @vitest-environment jsdom
// The preferences dialog's model tab: the model's state, its folder, and the download events
// while open.
import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { MODEL_DOWNLOAD_COMPLETE, MODEL_DOWNLOAD_PROGRESS, MODEL_DOWNLOAD_STAGE } from '../../bridge';
import { followDownloadEvents } from '../model';
import { flush, type ShellCommand } from '../../test/fakeShell';
import { useAppStore } from '../../store/appStore';
import { shell, show, tab, setUpPreferencesDialog } from './preferencesDialogTestKit';

const MB = 1048576;
const MODEL_DIR = '/home/u/.local/share/com.quorv.studio/models';

setUpPreferencesDialog();

describe('model tab', () => {
  async function showModelTab() {
    const view = await show();
    await userEvent.click(tab('模型'));
    return view;
  }

  it('shows only the status without a model and without a download', async () => {
    await showModelTab();
    const panel = screen.getByRole('tabpanel');
    expect(panel.textContent).toBe('模型管理模型状态未下载');
  });

  it('shows the path and size of a present model and opens its folder', async () => {
    shell.on('get_model_dir', () => MODEL_DIR).on('open_in_folder', () => null);
    useAppStore.getState().setModelStatus({ exists: true, loaded: true, path: `${MODEL_DIR}/model.onnx`, size: 900 * MB });
    await showModelTab();
    expect(screen.getByText('已就绪')).toBeInTheDocument();
    expect(screen.getByText(`${MODEL_DIR}/model.onnx`)).toBeInTheDocument();
    expect(screen.getByText('900.00 MB')).toBeInTheDocument();
    await userEvent.click(screen.getByText('打开模型目录'));
    await act(() => flush());
    expect(shell.calls.map((c) => c.cmd).slice(-2)).toEqual(['get_model_dir', 'open_in_folder']);
    expect(shell.callsOf('open_in_folder')).toEqual([{ path: MODEL_DIR }]);
  });

  // A file that is there is ready only once the backend has loaded it.
  it.each([
    ['loaded', { exists: true, loaded: true }, '已就绪', null],
    ['being loaded', { exists: true, loading: true }, '加载中', null],
    [
      'that failed to load',
      { exists: true, error: '模型初始化失败: Protobuf parsing failed.' },
      '无法加载',
      '模型初始化失败: Protobuf parsing failed.',
    ],
    ['missing', { exists: false }, '未下载', null],
  ])('names a model file %s', async (_what, fields, pill, reason) => {
    useAppStore.getState().setModelStatus({ path: `${MODEL_DIR}/model.onnx`, size: 5, ...fields });
    await showModelTab();
    const panel = within(screen.getByRole('tabpanel'));
    expect(panel.getByText(pill)).toBeInTheDocument();
    for (const other of ['已就绪', '加载中', '无法加载', '未下载'].filter((p) => p !== pill)) {
      expect(panel.queryByText(other)).toBeNull();
    }
    if (reason) expect(panel.getByText(reason)).toBeInTheDocument();
  });

  it('shows the bytes without a total and no percentage when the server gives no length', async () => {
    useAppStore.getState().setModelStatus({ downloading: true, bytesDownloaded: 3 * MB, totalBytes: 0, progress: 0 });
    await showModelTab();
    const panel = within(screen.getByRole('tabpanel'));
    expect(panel.getByText('下载中...')).toBeInTheDocument();
    expect(panel.getByText('3.00 MB')).toBeInTheDocument();
    expect(panel.queryByText(/%/)).toBeNull();
    expect(panel.queryByText(/ \/ /)).toBeNull();
  });

  it.each<[ShellCommand, string]>([
    ['get_model_dir', 'unknown path'],
    ['open_in_folder', '无法打开文件管理器'],
  ])('warns when %s fails', async (cmd, text) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.on('get_model_dir', () => MODEL_DIR).on('open_in_folder', () => null);
    shell.on(cmd, () => Promise.reject(text));
    useAppStore.getState().setModelStatus({ exists: true, path: `${MODEL_DIR}/model.onnx`, size: 1 });
    await showModelTab();
    await userEvent.click(screen.getByText('打开模型目录'));
    await act(() => flush());
    expect(warn).toHaveBeenCalledWith('打开模型目录失败:', text);
  });

  // The download's events are handled once, by the model dialog's subscription, which writes
  // the store; this dialog only reads the store.
  it('shows a running download from the store and subscribes to nothing itself', async () => {
    await show();
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(0);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(0);
    const leave = followDownloadEvents();
    await act(() => flush());
    await userEvent.click(tab('模型'));

    act(() =>
      shell.emit(MODEL_DOWNLOAD_PROGRESS, {
        bytes_downloaded: 1536,
        total_bytes: 900 * MB,
        percentage: 12.345,
        speed_mbps: 2.34,
        eta_seconds: 9,
      }),
    );
    const panel = within(screen.getByRole('tabpanel'));
    expect(panel.getByText('下载中...')).toBeInTheDocument();
    expect(panel.getByText('12.3%')).toBeInTheDocument();
    expect(panel.getByText('1.5 KB / 900.00 MB')).toBeInTheDocument();
    expect(panel.getByText('2.3 MB/s')).toBeInTheDocument();

    act(() => shell.emit(MODEL_DOWNLOAD_STAGE, { stage: 'verifying' }));
    expect(panel.getByText('正在校验模型...')).toBeInTheDocument();

    act(() => shell.emit(MODEL_DOWNLOAD_COMPLETE, { exists: true, path: '/m/model.onnx', size_bytes: 1023 }));
    expect(panel.queryByText('下载中...')).toBeNull();
    expect(panel.getByText('加载中')).toBeInTheDocument();
    expect(panel.getByText('1023 B')).toBeInTheDocument();
    leave();
  });
});
