// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { PreviewCanvas } from './PreviewCanvas';

const base: ImageTask = {
  id: 't1',
  fileName: 'cat.jpg',
  filePath: '/in/cat.jpg',
  status: 'idle',
  progress: 0,
  settings: { ...DEFAULT_SETTINGS },
};
const result = {
  outputPath: '/out/cat_matting.png',
  width: 40,
  height: 30,
  format: 'png',
  fileSize: 10,
  previewPath: '/out/cat_preview.png',
  hasMask: true,
};

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => vi.restoreAllMocks());

describe('PreviewCanvas chrome', () => {
  it('shows the empty state without a task', () => {
    render(<PreviewCanvas task={undefined} />);
    expect(screen.getByText('暂无图片')).toBeInTheDocument();
    expect(screen.getByText('拖拽图片到此处或点击左侧添加')).toBeInTheDocument();
    expect(screen.queryByTitle('缩小')).toBeNull();
  });

  it.each([
    { what: 'an idle task', task: base, shown: [], hidden: ['AI 抠图中...', '按住对比', '40 x 30'] },
    { what: 'a running task', task: { ...base, status: 'processing' as const }, shown: ['AI 抠图中...'], hidden: [] },
    {
      what: 'a failed task',
      task: { ...base, status: 'error' as const, error: 'Model not loaded' },
      shown: ['错误: Model not loaded'],
      hidden: ['AI 抠图中...'],
    },
    {
      what: 'a result with a mask',
      task: { ...base, status: 'completed' as const, result },
      shown: ['按住对比', '40 x 30'],
      hidden: [],
    },
    {
      what: 'a result without a mask',
      task: { ...base, status: 'completed' as const, result: { ...result, hasMask: false } },
      shown: ['40 x 30'],
      hidden: ['按住对比'],
    },
  ])('$what: $shown', ({ task, shown, hidden }) => {
    render(<PreviewCanvas task={task} />);
    for (const t of ['缩小', '放大', '重置视图']) expect(screen.getByTitle(t)).toBeInTheDocument();
    expect(screen.getByText('100%')).toBeInTheDocument();
    for (const t of shown) expect(screen.getByText(t)).toBeInTheDocument();
    for (const t of hidden) expect(screen.queryByText(t)).toBeNull();
  });

  it('labels the target size when one is set', () => {
    useAppStore.getState().updateSettings({ targetWidth: 400, targetHeight: 300 });
    render(<PreviewCanvas task={{ ...base, status: 'completed', result }} />);
    expect(screen.getByText('400 x 300')).toBeInTheDocument();
  });

  it('loads the preview and the original through local-file URLs; a failed read is logged and leaves no view', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.files.set('/out/cat_preview.png', 404);
    render(<PreviewCanvas task={{ ...base, status: 'completed', result }} />);
    await flush(10);
    expect(shell.fetched).toEqual(['/out/cat_preview.png', '/in/cat.jpg']);
    // The preview is asked for as samples, the photo as the shell's fitted copy.
    expect(shell.fetchedUrls).toEqual([
      'quorv-file://localhost/%2Fout%2Fcat_preview.png?samples',
      'quorv-file://localhost/%2Fin%2Fcat.jpg?fit=2048',
    ]);
    expect(shell.callsOf('read_file_as_data_url')).toEqual([]);
    expect(warn).toHaveBeenCalledWith(
      '[PreviewCanvas] Failed to load images:',
      '无法读取文件 /out/cat_preview.png: 404 Not Found',
    );
    expect(useAppStore.getState().exportFn).toBeNull();
  });

  // The original is known before a run answers: each result's view loads only its preview.
  it('loads the original once per shown task; a failed read is tried again', async () => {
    const { rerender } = render(<PreviewCanvas task={base} />);
    const running = { ...base, status: 'processing' as const };
    rerender(<PreviewCanvas task={running} />);
    const views = [
      { ...running, status: 'completed' as const, result },
      { ...running, status: 'completed' as const, result: { ...result } },
    ];
    for (const t of views) rerender(<PreviewCanvas task={t} />);
    await flush(10);
    expect(shell.fetched).toEqual(['/in/cat.jpg', '/out/cat_preview.png', '/out/cat_preview.png']);

    // Another task, then a failed read of its original: the next view reads it again.
    const other = { ...base, id: 't2', filePath: '/in/dog.jpg' };
    shell.fetched = [];
    shell.files.set('/in/dog.jpg', 404);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    rerender(<PreviewCanvas task={other} />);
    await flush(10);
    rerender(<PreviewCanvas task={{ ...other, status: 'completed', result: { ...result } }} />);
    await flush(10);
    expect(shell.fetched).toEqual(['/in/dog.jpg', '/out/cat_preview.png', '/in/dog.jpg']);
  });

  it('drops the reads of a task that is no longer shown', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let fail: (status: number) => void = () => {};
    shell.files.set('/in/cat.jpg', new Promise((resolve) => (fail = resolve)));
    const { rerender } = render(<PreviewCanvas task={base} />);
    rerender(<PreviewCanvas task={undefined} />);
    fail(404);
    await flush(10);
    expect(warn).not.toHaveBeenCalled();
    expect(screen.getByText('暂无图片')).toBeInTheDocument();
  });
});
