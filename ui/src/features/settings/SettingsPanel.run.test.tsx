// @vitest-environment jsdom
// The settings panel starting one run, and refusing to run without a loaded model.
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useAppStore } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush } from '../../test/fakeShell';
import { shell, task, result, renderPanel, deferredRuns, statuses, setUpSettingsPanel } from './settingsPanelTestKit';

setUpSettingsPanel();

describe('single run', () => {
  it('runs the selected task with the current settings and the output options', async () => {
    useAppStore.setState({ tasks: [task('a')], selectedTaskId: 'a' });
    useAppStore.getState().updateAppSettings({ outputDir: '/chosen', autoOverwrite: false, autoExport: false });
    const runs = deferredRuns();
    renderPanel({ outputFormat: 'jpg', targetWidth: 300, targetHeight: 200 });
    fireEvent.click(screen.getByText('开始抠图'));
    await act(() => flush());
    expect(screen.getByText('处理中...').closest('button')).toBeDisabled();
    expect(screen.getByText('批量处理中...').closest('button')).toBeDisabled();
    const sent = shell.callsOf('process_image')[0].params as Record<string, unknown>;
    expect(sent).toEqual({
      filePath: '/pics/a.png',
      settings: { ...DEFAULT_SETTINGS, outputFormat: 'jpg', targetWidth: 300, targetHeight: 200 },
      outputDir: '/chosen',
      overwrite: false,
      useCache: true,
    });
    expect(useAppStore.getState().tasks[0].settings.outputFormat).toBe('jpg');

    await act(async () => {
      runs[0].resolve(result('a', { format: 'jpg', width: 300, height: 200 }));
      await flush();
    });
    expect(statuses()).toEqual(['completed']);
    expect(useAppStore.getState().isProcessing).toBe(false);
    expect(screen.getByText('尺寸: 300 x 200')).toBeInTheDocument();
    expect(screen.getByText('大小: 1.5 KB')).toBeInTheDocument();
    expect(screen.getByText('格式: JPG')).toBeInTheDocument();

    shell.on('open_in_folder', () => Promise.reject('no file manager'));
    fireEvent.click(screen.getByText('打开所在文件夹'));
    await act(() => flush());
    expect(shell.callsOf('open_in_folder')).toEqual([{ path: '/out/a_matting.png' }]);
  });

  // The shown task's result is taken with its written preview at hand, so the view is drawn in
  // the frame that shows the result; a preview that does not come holds it up only briefly.
  it('takes the shown result once its written preview has arrived, or after a short wait', async () => {
    useAppStore.setState({ tasks: [task('a')], selectedTaskId: 'a' });
    const runs = deferredRuns();
    let answer: (status: number) => void = () => {};
    shell.files.set('/out/a_preview.png', new Promise((resolve) => (answer = resolve)));
    renderPanel();
    fireEvent.click(screen.getByText('开始抠图'));
    await act(async () => {
      await flush();
      runs[0].resolve(result('a'));
      await flush();
    });
    expect(shell.fetchedUrls).toContain('quorv-file://localhost/%2Fout%2Fa_preview.png?samples');
    expect(statuses()).toEqual(['processing']);
    await act(async () => {
      answer(404);
      await flush(10);
    });
    expect(statuses()).toEqual(['completed']);

    shell.files.set('/out/a_preview.png', new Promise(() => {}));
    fireEvent.click(screen.getByText('开始抠图'));
    await act(async () => {
      await flush();
      runs[1].resolve(result('a'));
      await flush();
    });
    expect(statuses()).toEqual(['processing']);
    await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(statuses()).toEqual(['completed']);
  });

  it('a failed rerun marks the task and keeps its earlier result', async () => {
    useAppStore.setState({ tasks: [task('a', { status: 'error', result: result('a') })], selectedTaskId: 'a' });
    shell.on('process_image', () => Promise.reject('Failed to decode image: bad'));
    renderPanel();
    const start = screen.getByText('开始抠图').closest('button')!;
    expect(start).toBeEnabled();
    fireEvent.click(start);
    await act(() => flush());
    const t = useAppStore.getState().tasks[0];
    expect(t).toMatchObject({ status: 'error', error: 'Failed to decode image: bad' });
    expect(t.result?.outputPath).toBe('/out/a_matting.png');
    expect(useAppStore.getState().isProcessing).toBe(false);
  });

  it('is disabled without a selection', () => {
    renderPanel();
    expect(screen.getByText('开始抠图').closest('button')).toBeDisabled();
  });
});

describe('without a loaded model', () => {
  // Neither a missing file nor one that failed to load can run: the model dialog opens, which
  // offers the download, and the tasks stay as they were.
  it.each([
    ['no model file', { exists: false, loaded: false }, '开始抠图'],
    ['a file that failed to load', { exists: true, loaded: false, error: '模型初始化失败: bad' }, '开始抠图'],
    ['a model still loading', { exists: true, loaded: false, loading: true }, '开始抠图'],
    ['no model file, batch', { exists: false, loaded: false }, '批量处理 (2)'],
  ])('%s: the run opens the model dialog', async (_what, fields, button) => {
    useAppStore.setState({ tasks: [task('a'), task('b')], selectedTaskId: 'a' });
    useAppStore.getState().setModelStatus(fields);
    renderPanel();
    fireEvent.click(screen.getByText(button));
    await act(() => flush());
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
    expect(shell.callsOf('process_image')).toHaveLength(0);
    expect(useAppStore.getState().tasks.map((t) => t.status)).toEqual(['idle', 'idle']);
    expect(useAppStore.getState().isProcessing).toBe(false);
  });
});
