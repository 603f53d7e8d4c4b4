// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcessResult, ProcessingSettings } from '../../bridge/types';
import { TooltipProvider } from '../../components/ui/tooltip';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { installPointerEvent } from '../../test/pointerEvents';
import { SettingsPanel } from './SettingsPanel';

beforeAll(() => {
  installPointerEvent();
});

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  // Runs need the model in memory (see 'without a loaded model').
  useAppStore.getState().setModelStatus({ exists: true, loaded: true, path: '/m/model.onnx' });
});

function task(id: string, fields: Partial<ImageTask> = {}): ImageTask {
  return {
    id,
    fileName: `${id}.png`,
    filePath: `/pics/${id}.png`,
    status: 'idle',
    progress: 0,
    settings: { ...DEFAULT_SETTINGS },
    ...fields,
  };
}

function result(name: string, fields: Partial<ProcessResult> = {}): ProcessResult {
  return {
    outputPath: `/out/${name}_matting.png`,
    width: 640,
    height: 480,
    format: 'png',
    fileSize: 1536,
    previewPath: `/out/${name}_preview.png`,
    maskDataUrl: 'data:image/png;base64,',
    ...fields,
  };
}

function renderPanel(settings: Partial<ProcessingSettings> = {}, onOpenPreferences = () => {}) {
  useAppStore.setState({ currentSettings: { ...DEFAULT_SETTINGS, ...settings } });
  return render(
    <TooltipProvider>
      <SettingsPanel onOpenPreferences={onOpenPreferences} />
    </TooltipProvider>,
  );
}

/** A process_image handler whose replies the test releases one by one. */
function deferredRuns() {
  const pending: { path: string; resolve: (r: ProcessResult) => void; reject: (e: unknown) => void }[] = [];
  shell.on('process_image', (args) => {
    const params = args.params as { filePath: string };
    return new Promise((resolve, reject) => pending.push({ path: params.filePath, resolve, reject }));
  });
  return pending;
}

const statuses = () => useAppStore.getState().tasks.map((t) => t.status);

describe('controls shown', () => {
  it.each([
    ['transparent', [], ['背景颜色', '选择背景图片', '渐变角度', '背景不透明度']],
    ['white', [], ['背景颜色', '选择背景图片', '渐变角度', '背景不透明度']],
    ['checkerboard', [], ['背景颜色', '选择背景图片', '渐变角度', '背景不透明度']],
    ['color', ['背景颜色', '背景不透明度'], ['选择背景图片', '渐变角度']],
    ['image', ['选择背景图片', '背景不透明度'], ['背景颜色', '渐变角度']],
    ['gradient', ['渐变角度', '起始色', '结束色', '背景不透明度'], ['背景颜色', '选择背景图片']],
  ] as const)('background %s', (bgType, shown, hidden) => {
    renderPanel({ bgType });
    const present = (name: string) =>
      screen.queryByLabelText(name) ?? screen.queryByRole('slider', { name }) ?? screen.queryByText(name);
    for (const name of shown) expect(present(name), name).not.toBeNull();
    for (const name of hidden) expect(present(name), name).toBeNull();
  });

  it.each([
    ['original', {}, false, false],
    ['a template', { targetWidth: 295, targetHeight: 413 }, false, true],
    ['custom', { targetWidth: 1000, targetHeight: 500 }, true, true],
  ])('size template %s', (_name, size, sizes, keepRatio) => {
    renderPanel(size);
    expect(screen.queryByLabelText('宽度 (px)') !== null).toBe(sizes);
    expect(screen.queryByLabelText('高度 (px)') !== null).toBe(sizes);
    expect(screen.queryByLabelText('保持宽高比 (等比缩放居中)') !== null).toBe(keepRatio);
  });

  it('the colour picker writes lower-case hex and shows it', () => {
    renderPanel({ bgType: 'color', bgColor: '#ffffff' });
    fireEvent.input(screen.getByLabelText('背景颜色'), { target: { value: '#12ab34' } });
    expect(useAppStore.getState().currentSettings.bgColor).toBe('#12ab34');
    expect(screen.getByText('#12ab34')).toBeInTheDocument();
  });

  it('the background image comes from the open dialog as a local-file URL', async () => {
    const answers: (() => unknown)[] = [() => null, () => ['/pics/bg one.jpg'], () => Promise.reject('dialog broke')];
    shell.on('plugin:dialog|open', () => answers.shift()!());
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderPanel({ bgType: 'image' });
    expect(screen.queryByText('已选择背景图片')).toBeNull();

    fireEvent.click(screen.getByText('选择背景图片'));
    await act(() => flush());
    expect(useAppStore.getState().currentSettings.bgImageUrl).toBeUndefined();
    expect(shell.callsOf('plugin:dialog|open')[0]).toEqual({
      options: { multiple: false, filters: [{ name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp'] }] },
    });

    fireEvent.click(screen.getByText('选择背景图片'));
    await act(() => flush());
    const url = 'quorv-file://localhost/' + encodeURIComponent('/pics/bg one.jpg');
    expect(useAppStore.getState().currentSettings.bgImageUrl).toBe(url);
    expect(screen.getByText('已选择背景图片')).toBeInTheDocument();

    fireEvent.click(screen.getByText('选择背景图片'));
    await act(() => flush());
    expect(useAppStore.getState().currentSettings.bgImageUrl).toBe(url);
    expect(warn).toHaveBeenCalledWith('Failed to pick background image:', 'dialog broke');
    warn.mockRestore();
  });

  it('the gear button opens the preferences', () => {
    const open = vi.fn();
    renderPanel({}, open);
    fireEvent.click(screen.getByTitle('偏好设置'));
    expect(open).toHaveBeenCalledOnce();
  });
});

describe('custom size', () => {
  it('a restored 1000 x 500 keeps its proportions; the lock button turns them loose', () => {
    renderPanel({ targetWidth: 1000, targetHeight: 500 });
    const width = screen.getByLabelText('宽度 (px)');
    fireEvent.change(width, { target: { value: '1200' } });
    expect(useAppStore.getState().currentSettings).toMatchObject({ targetWidth: 1200, targetHeight: 600 });

    fireEvent.click(screen.getByTitle('解锁宽高比'));
    expect(screen.getByTitle('锁定宽高比')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('高度 (px)'), { target: { value: '12345' } });
    expect(useAppStore.getState().currentSettings).toMatchObject({ targetWidth: 1200, targetHeight: 10000 });
  });

  it('typed text that is empty or not a number changes nothing', () => {
    renderPanel({ targetWidth: 800, targetHeight: 600 });
    const width = screen.getByLabelText('宽度 (px)');
    fireEvent.change(width, { target: { value: '' } });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(800);
    fireEvent.change(width, { target: { value: '0' } });
    expect(useAppStore.getState().currentSettings).toMatchObject({ targetWidth: 1, targetHeight: 1 });
  });

  it('dragging across a field scrubs one unit per pixel', () => {
    renderPanel({ targetWidth: 800, targetHeight: 600 });
    const width = screen.getByLabelText('宽度 (px)');
    fireEvent.pointerDown(width, { clientX: 100, pointerId: 1 });
    fireEvent.pointerMove(width, { clientX: 137, pointerId: 1 });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(837);
    fireEvent.pointerMove(width, { clientX: -800, pointerId: 1 });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(1);
    fireEvent.pointerUp(width, { clientX: -800, pointerId: 1 });
    fireEvent.pointerMove(width, { clientX: 500, pointerId: 1 });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(1);
  });
});

describe('gradient controls', () => {
  it('the dial answers the keys and stores the end points', () => {
    renderPanel({ bgType: 'gradient' });
    const dial = screen.getByRole('slider', { name: '渐变角度' });
    expect(dial).toHaveAttribute('aria-valuenow', '0');
    const angle = () => screen.getByRole('slider', { name: '渐变角度' }).getAttribute('aria-valuenow');
    fireEvent.keyDown(dial, { key: 'ArrowRight' });
    expect(angle()).toBe('0');
    expect(useAppStore.getState().currentSettings.bgGradient).toMatchObject({ x1: 0.5, y1: 1, x2: 0.5, y2: 0 });
    fireEvent.keyDown(dial, { key: 'ArrowRight', shiftKey: true });
    expect(angle()).toBe('5');
    fireEvent.keyDown(dial, { key: 'ArrowLeft', shiftKey: true });
    fireEvent.keyDown(dial, { key: 'ArrowLeft', shiftKey: true });
    expect(angle()).toBe('355');
    expect(screen.getByText('355°')).toBeInTheDocument();
  });

  it('a colour chosen first stores black-to-colour stops left to right', () => {
    renderPanel({ bgType: 'gradient' });
    expect(screen.getByLabelText('起始色')).toHaveValue('#000000');
    expect(screen.getByLabelText('结束色')).toHaveValue('#ffffff');
    fireEvent.input(screen.getByLabelText('结束色'), { target: { value: '#FF8800' } });
    expect(useAppStore.getState().currentSettings.bgGradient).toEqual({
      type: 'linear',
      colorStops: [
        { offset: 0, color: '#000000' },
        { offset: 1, color: '#ff8800' },
      ],
      x1: 0,
      y1: 0,
      x2: 1,
      y2: 0,
    });
    expect(screen.getByRole('slider', { name: '渐变角度' })).toHaveAttribute('aria-valuenow', '90');
  });
});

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

describe('batch', () => {
  it('runs the idle tasks in order with their own settings; a failure does not stop it', async () => {
    useAppStore.setState({
      tasks: [
        task('a', { settings: { ...DEFAULT_SETTINGS, outputFormat: 'webp' } }),
        task('done', { status: 'completed', result: result('done') }),
        task('b'),
        task('c'),
      ],
      selectedTaskId: 'done',
    });
    const runs = deferredRuns();
    renderPanel({ outputFormat: 'jpg' });
    const batch = screen.getByText('批量处理 (3)').closest('button')!;
    expect(batch).toBeEnabled();
    fireEvent.click(batch);
    await act(() => flush());

    expect(runs.map((r) => r.path)).toEqual(['/pics/a.png']);
    expect(useAppStore.getState().selectedTaskId).toBe('a');
    expect((shell.callsOf('process_image')[0].params as { settings: ProcessingSettings }).settings.outputFormat).toBe(
      'webp',
    );
    // A task added meanwhile is not part of the batch.
    act(() => useAppStore.getState().addTasks([task('late')]));
    await act(async () => {
      runs[0].resolve(result('a'));
      await flush();
    });
    expect(runs.map((r) => r.path)).toEqual(['/pics/a.png', '/pics/b.png']);
    expect(useAppStore.getState().selectedTaskId).toBe('b');
    await act(async () => {
      runs[1].reject('Failed to decode image: broken');
      await flush();
    });
    expect(useAppStore.getState().selectedTaskId).toBe('c');
    await act(async () => {
      runs[2].resolve(result('c'));
      await flush();
    });

    expect(statuses()).toEqual(['completed', 'completed', 'error', 'completed', 'idle']);
    expect(useAppStore.getState().tasks[2].error).toBe('Failed to decode image: broken');
    expect(useAppStore.getState().selectedTaskId).toBe('c');
    expect(useAppStore.getState().isProcessing).toBe(false);
    expect(runs).toHaveLength(3);
    expect(screen.getByText('批量处理 (1)').closest('button')).toBeEnabled();
  });

  it('with no idle task shows 0, is enabled and sends nothing', async () => {
    useAppStore.setState({ tasks: [task('x', { status: 'error' })], selectedTaskId: 'x' });
    renderPanel();
    fireEvent.click(screen.getByText('批量处理 (0)'));
    await act(() => flush());
    expect(shell.callsOf('process_image')).toHaveLength(0);
    expect(useAppStore.getState().isProcessing).toBe(false);
  });

  it('a task removed before its turn is not run', async () => {
    useAppStore.setState({ tasks: [task('a'), task('b'), task('c')], selectedTaskId: 'a' });
    const runs = deferredRuns();
    renderPanel();
    fireEvent.click(screen.getByText('批量处理 (3)'));
    await act(() => flush());
    act(() => useAppStore.getState().removeTask('b'));
    await act(async () => {
      runs[0].resolve(result('a'));
      await flush();
    });
    expect(runs.map((r) => r.path)).toEqual(['/pics/a.png', '/pics/c.png']);
    expect(useAppStore.getState().selectedTaskId).toBe('c');
    await act(async () => {
      runs[1].resolve(result('c'));
      await flush();
    });
    expect(useAppStore.getState().tasks.map((t) => [t.id, t.status])).toEqual([
      ['a', 'completed'],
      ['c', 'completed'],
    ]);
    expect(useAppStore.getState().isProcessing).toBe(false);
  });

  it.each([
    ['清除全部', () => useAppStore.getState().clearAll()],
    ['the last tasks removed one by one', () => {
      useAppStore.getState().removeTask('c');
      useAppStore.getState().removeTask('b');
    }],
  ])('with nothing of it left (%s) the batch ends at once and the buttons come back', async (_name, remove) => {
    useAppStore.setState({ tasks: [task('done', { status: 'completed' }), task('b'), task('c')], selectedTaskId: 'b' });
    const runs = deferredRuns();
    renderPanel();
    fireEvent.click(screen.getByText('批量处理 (2)'));
    await act(() => flush());
    expect(runs.map((r) => r.path)).toEqual(['/pics/b.png']);
    act(remove);
    await act(() => flush());
    expect(useAppStore.getState().isProcessing).toBe(false);

    // New photos can be run at once; the late reply of the removed one changes nothing.
    act(() => useAppStore.getState().addTasks([task('new')]));
    fireEvent.click(screen.getByText('批量处理 (1)'));
    await act(() => flush());
    expect(runs.map((r) => r.path)).toEqual(['/pics/b.png', '/pics/new.png']);
    await act(async () => {
      runs[0].resolve(result('b'));
      runs[1].resolve(result('new'));
      await flush();
    });
    expect(runs).toHaveLength(2);
    expect(useAppStore.getState().tasks.filter((t) => t.id !== 'done').map((t) => [t.id, t.status])).toEqual([
      ['new', 'completed'],
    ]);
    expect(useAppStore.getState().isProcessing).toBe(false);
  });
});
