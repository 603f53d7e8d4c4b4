// @vitest-environment jsdom
// The preferences dialog against a fake shell: version text, tabs, output folder, reset, the
// model tab and the download events while open.
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  MODEL_DOWNLOAD_COMPLETE,
  MODEL_DOWNLOAD_PROGRESS,
  MODEL_DOWNLOAD_STAGE,
  type ProcessingSettings,
} from '../../bridge';
import { followDownloadEvents } from '../model/downloadEvents';
import { flush, installFakeShell, type FakeShell, type ShellCommand } from '../../test/fakeShell';
import { useAppStore } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { PreferencesDialog } from './PreferencesDialog';

const MB = 1048576;
const VERSION = 'plugin:app|version';
const MODEL_DIR = '/home/u/.local/share/com.quorv.studio/models';

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
  shell.on(VERSION, () => '0.3.0');
});

afterEach(() => vi.restoreAllMocks());

/** The dialog as App holds it, with the open flag the test sets. */
function Host({ open }: { open: boolean }) {
  return <PreferencesDialog open={open} onOpenChange={onOpenChange} />;
}
let onOpenChange: (open: boolean) => void;

async function show(open = true) {
  onOpenChange = vi.fn();
  const view = render(<Host open={open} />);
  await act(() => flush());
  const setOpen = async (next: boolean) => {
    view.rerender(<Host open={next} />);
    await act(() => flush());
  };
  return { ...view, setOpen };
}

const tab = (name: string) => screen.getByRole('tab', { name });
const outputDirField = () => screen.getByLabelText('默认输出目录') as HTMLInputElement;
const switchOf = (name: string) => screen.getByRole('switch', { name });

describe('version', () => {
  it.each([
    ['answered', () => '0.3.0', '版本 0.3.0'],
    ['failed', () => Promise.reject('Command plugin:app|version not allowed by ACL'), '版本 0.2.0'],
  ])('reads the version once when %s', async (_what, answer, shown) => {
    shell.on(VERSION, answer);
    const { setOpen } = await show(false);
    await setOpen(true);
    await userEvent.click(tab('关于'));
    expect(screen.getByText(shown)).toBeInTheDocument();
    await setOpen(false);
    await setOpen(true);
    expect(shell.callsOf(VERSION)).toHaveLength(1);
  });

  it('shows 0.2.0 until the shell answers', async () => {
    let answer!: (v: string) => void;
    shell.on(VERSION, () => new Promise<string>((res) => (answer = res)));
    await show();
    await userEvent.click(tab('关于'));
    expect(screen.getByText('版本 0.2.0')).toBeInTheDocument();
    await act(async () => {
      answer('0.3.0');
      await flush();
    });
    expect(screen.getByText('版本 0.3.0')).toBeInTheDocument();
    expect(screen.getByText('Powered by WebKitGTK + React')).toBeInTheDocument();
  });
});

describe('tabs', () => {
  it('opens on the general tab and shows the last chosen tab again on reopening', async () => {
    const { setOpen } = await show();
    expect(tab('通用')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('输出设置')).toBeInTheDocument();
    await userEvent.click(tab('模型'));
    expect(screen.getByText('模型管理')).toBeInTheDocument();
    await setOpen(false);
    expect(screen.queryByText('模型管理')).toBeNull();
    await setOpen(true);
    expect(tab('模型')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('模型管理')).toBeInTheDocument();
  });

  it('passes every request to close on to its owner', async () => {
    await show();
    await userEvent.keyboard('{Escape}');
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe('general tab', () => {
  it('resets the preferences and the default settings but not the current settings', async () => {
    const store = useAppStore.getState();
    store.updateAppSettings({
      outputDir: '/data/out',
      autoExport: false,
      autoOverwrite: true,
      defaultSettings: { ...DEFAULT_SETTINGS, mode: 'background', outputFormat: 'webp', quality: 70, bgType: 'white' },
    });
    store.updateSettings({ outputFormat: 'jpg', quality: 60 });
    const current = useAppStore.getState().currentSettings;
    await show();
    expect(outputDirField().value).toBe('/data/out');
    expect(switchOf('自动导出')).toHaveAttribute('aria-checked', 'false');
    expect(switchOf('自动覆盖')).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByText('WEBP')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: '重置' }));
    expect(outputDirField().value).toBe('默认（应用数据目录）');
    expect(switchOf('自动导出')).toHaveAttribute('aria-checked', 'true');
    expect(switchOf('自动覆盖')).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByText('PNG')).toBeInTheDocument();
    expect(screen.getByText('保留主体')).toBeInTheDocument();
    const after = useAppStore.getState();
    expect(after.appSettings).toEqual({ outputDir: '', autoExport: true, autoOverwrite: false, defaultSettings: DEFAULT_SETTINGS });
    expect(after.currentSettings).toBe(current);
  });

  it('writes the switches', async () => {
    await show();
    await userEvent.click(switchOf('自动导出'));
    await userEvent.click(switchOf('自动覆盖'));
    expect(useAppStore.getState().appSettings).toMatchObject({ autoExport: false, autoOverwrite: true });
  });

  it.each<[string, Partial<ProcessingSettings>, string[]]>([
    ['the defaults', {}, ['保留主体', 'PNG', '95%', '透明']],
    ['background, jpg, white', { mode: 'background', outputFormat: 'jpg', quality: 80, bgType: 'white' }, ['保留背景', 'JPG', '80%', '白色']],
    ['a colour', { bgType: 'color' }, ['保留主体', 'PNG', '95%', '纯色']],
    ['an image background', { bgType: 'image' }, ['保留主体', 'PNG', '95%', '网格']],
    ['a checkerboard', { bgType: 'checkerboard' }, ['保留主体', 'PNG', '95%', '网格']],
  ])('shows the default settings as tiles: %s', async (_what, fields, values) => {
    useAppStore.getState().updateAppSettings({ defaultSettings: { ...DEFAULT_SETTINGS, ...fields } });
    await show();
    const tiles = ['模式', '格式', '质量', '背景'].map((label) => screen.getByText(label).nextSibling?.textContent);
    expect(tiles).toEqual(values);
  });

  it.each([
    ['a folder', () => '/data/out', '/data/out'],
    ['a cancelled dialog', () => null, '/before'],
    ['an empty answer', () => '', '/before'],
  ])('chooses the output folder: %s', async (_what, answer, outputDir) => {
    shell.on('select_output_dir', answer);
    useAppStore.getState().updateAppSettings({ outputDir: '/before' });
    await show();
    await userEvent.click(screen.getByTitle('选择目录'));
    await act(() => flush());
    expect(useAppStore.getState().appSettings.outputDir).toBe(outputDir);
    expect(outputDirField().value).toBe(outputDir);
  });

  it('warns when the folder dialog fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.on('select_output_dir', () => Promise.reject('no display'));
    await show();
    await userEvent.click(screen.getByTitle('选择目录'));
    await act(() => flush());
    expect(warn).toHaveBeenCalledWith('选择输出目录失败:', 'no display');
    expect(useAppStore.getState().appSettings.outputDir).toBe('');
  });
});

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
