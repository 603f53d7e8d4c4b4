// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcessResult } from '../../bridge/types';
import { selectSelectedTask, useAppStore, type ImageTask } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { BatchStatusBar } from './BatchStatusBar';
import { TaskBar } from './TaskBar';
import { ROWS_PER_STEP, TaskList } from './TaskList';

vi.mock('../../export', () => ({
  exportResult: vi.fn(async () => {}),
  TASK_BAR_EXPORT: { logPrefix: '[TaskBar export]', warnOnEmpty: false },
}));
const { exportResult, TASK_BAR_EXPORT } = await import('../../export');

const RESULT = { outputPath: '/out/b_matting.png', previewPath: '/out/b_preview.png' } as ProcessResult;

function task(id: string, status: ImageTask['status'] = 'idle', extra: Partial<ImageTask> = {}): ImageTask {
  return {
    id, fileName: `${id}.png`, filePath: `/p/${id}.png`, status, progress: status === 'completed' ? 100 : 0,
    settings: { ...DEFAULT_SETTINGS }, ...extra,
  };
}

/** The three views as App places them, following the store. */
function Views({ onAddFiles = () => {} }: { onAddFiles?: (paths: string[]) => void }) {
  const tasks = useAppStore((s) => s.tasks);
  const selectedId = useAppStore((s) => s.selectedTaskId);
  const selected = useAppStore(selectSelectedTask);
  const selectTask = useAppStore((s) => s.selectTask);
  return (
    <>
      <TaskList tasks={tasks} selectedId={selectedId} onSelect={selectTask} onAddFiles={onAddFiles} />
      <TaskBar task={selected} />
      <BatchStatusBar />
    </>
  );
}

const rows = () => screen.queryAllByRole('listitem').filter((li) => li.closest('[aria-label="图片列表"]'));
const rowOf = (name: string) => screen.getByText(name).closest('li')!;

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  vi.mocked(exportResult).mockClear();
});

describe('the task views per state', () => {
  it('an empty list', () => {
    render(<Views />);
    expect(screen.getByText('暂无图片')).toBeInTheDocument();
    expect(screen.getByText('拖拽或点击添加')).toBeInTheDocument();
    expect(screen.queryByText(/张图片/)).toBeNull();
    expect(screen.getByText('共 0 张')).toBeInTheDocument();
    expect(screen.getByTestId('task-bar-divider')).toBeInTheDocument();
    for (const label of ['打开', '导出', '清除已完成', '清除全部']) expect(screen.queryByText(label)).toBeNull();
    expect(screen.queryByTestId('batch-status')).toBeNull();
  });

  it('three idle images, nothing running', () => {
    act(() => useAppStore.getState().addTasks([task('a'), task('b'), task('c')]));
    render(<Views />);
    expect(rows()).toHaveLength(3);
    expect(screen.getAllByText('待处理')).toHaveLength(3);
    expect(screen.getByText('共 3 张图片')).toBeInTheDocument();
    expect(screen.getByText('共 3 张')).toBeInTheDocument();
    expect(screen.getByText('清除全部')).toBeInTheDocument();
    expect(screen.queryByText('清除已完成')).toBeNull();
    expect(screen.getByText('已完成 0/3')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '0');
    expect(screen.getByTestId('count-idle')).toHaveTextContent('3');
    expect(screen.queryByTestId('count-completed')).toBeNull();
    // The first added image is selected.
    expect(rowOf('a.png')).toHaveAttribute('aria-current', 'true');
  });

  it('during a batch over three images, with the first done', () => {
    act(() => {
      useAppStore.getState().addTasks([task('a', 'completed'), task('b', 'processing'), task('c')]);
      useAppStore.getState().setProcessing(true);
    });
    render(<Views />);
    expect(screen.getByText('正在处理第 2 张 / 共 3 张')).toBeInTheDocument();
    expect(Number(screen.getByRole('progressbar').getAttribute('aria-valuenow'))).toBeCloseTo(100 / 3);
    expect(screen.queryByTestId('count-idle')).toBeNull();
    expect(screen.getByTestId('count-completed')).toHaveTextContent('1');
    expect(screen.getByText('处理中 1 张')).toBeInTheDocument();
    expect(screen.getByText('已完成 1 张')).toBeInTheDocument();
    expect(within(rowOf('b.png')).getByTestId('busy-veil')).toBeInTheDocument();
    expect(within(rowOf('b.png')).getByText('0%')).toBeInTheDocument();
    expect(within(rowOf('a.png')).getByTestId('done-dot')).toBeInTheDocument();
    expect(within(rowOf('a.png')).getByText('已完成')).toBeInTheDocument();
    expect(screen.getByText('清理已完成')).toBeInTheDocument();
    expect(screen.getByText('清除已完成')).toBeInTheDocument();
  });

  it('a batch whose images all failed', () => {
    act(() => useAppStore.getState().addTasks(['a', 'b', 'c'].map((id) => task(id, 'error', { error: `${id} 解码失败` }))));
    render(<Views />);
    expect(screen.getByText('已完成 3/3')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '100');
    expect(screen.getByTestId('count-failed')).toHaveTextContent('3');
    const failed = within(screen.getByRole('list', { name: '失败的图片' })).getAllByRole('listitem');
    expect(failed.map((li) => li.textContent)).toEqual(['a.pnga 解码失败', 'b.pngb 解码失败', 'c.pngc 解码失败']);
    expect(screen.getAllByTestId('error-dot')).toHaveLength(3);
    expect(screen.getAllByText('失败')).toHaveLength(3);
    expect(screen.queryByText('清理已完成')).toBeNull();
    expect(screen.queryByText('清除已完成')).toBeNull();
  });

  it('a thumbnail shows with the file name as its text; none shows the icon', () => {
    act(() => useAppStore.getState().addTasks([task('a', 'idle', { thumbnail: 'data:image/png;base64,AA' }), task('b')]));
    render(<Views />);
    const img = screen.getByRole('img', { name: 'a.png' });
    expect(img).toHaveAttribute('src', 'data:image/png;base64,AA');
    expect(img).toHaveClass('object-cover');
    expect(within(rowOf('b.png')).queryByRole('img', { name: 'b.png' })).toBeNull();
  });

  it('a thumbnail that fails to load gives way to the icon until another one comes', () => {
    const quick = 'quorv-file://localhost/%2Fp%2Fa.png?max-pixels=4194304';
    act(() => useAppStore.getState().addTasks([task('a', 'idle', { thumbnail: quick })]));
    render(<Views />);
    fireEvent.error(screen.getByRole('img', { name: 'a.png' }));
    expect(within(rowOf('a.png')).queryByRole('img', { name: 'a.png' })).toBeNull();
    act(() => useAppStore.getState().updateTask('a', { thumbnail: 'data:image/png;base64,AA' }));
    expect(screen.getByRole('img', { name: 'a.png' })).toHaveAttribute('src', 'data:image/png;base64,AA');
  });
});

describe('many rows at once', () => {
  it('are put into the list a step at a time, in order, until all are there', async () => {
    const many = Array.from({ length: ROWS_PER_STEP * 2 + 5 }, (_, i) => task(`t${i}`));
    render(<Views />);
    act(() => useAppStore.getState().addTasks(many));
    expect(rows()).toHaveLength(ROWS_PER_STEP);
    expect(screen.getByText(`共 ${many.length} 张图片`)).toBeInTheDocument();
    // Each step is its own task: on a busy machine they take a while, so wait as long as the test may.
    await waitFor(() => expect(rows()).toHaveLength(many.length), { timeout: 25_000 });
    expect(rows().map((li) => within(li).getByText(/\.png$/).textContent)).toEqual(many.map((t) => t.fileName));

    // Fewer rows, and a few more again: at once.
    act(() => useAppStore.getState().removeTask('t3'));
    expect(rows()).toHaveLength(many.length - 1);
    act(() => useAppStore.getState().addTasks([task('x1'), task('x2')]));
    expect(rows()).toHaveLength(many.length + 1);
  });
});

describe('acting on the list', () => {
  it('a click selects a row; the cross removes its task without selecting it', () => {
    act(() => useAppStore.getState().addTasks([task('a'), task('b'), task('c')]));
    render(<Views />);
    fireEvent.click(rowOf('b.png'));
    expect(useAppStore.getState().selectedTaskId).toBe('b');
    // Had the click selected row a first, removing it would have moved the selection to c.
    fireEvent.click(within(rowOf('a.png')).getByRole('button', { name: '移除' }));
    expect(useAppStore.getState().tasks.map((t) => t.id)).toEqual(['b', 'c']);
    expect(useAppStore.getState().selectedTaskId).toBe('b');
    // Removing the selected row selects the last one.
    fireEvent.click(within(rowOf('b.png')).getByRole('button', { name: '移除' }));
    expect(useAppStore.getState().selectedTaskId).toBe('c');
    expect(rowOf('c.png')).toHaveAttribute('aria-current', 'true');
  });

  it('添加图片 opens the image dialog and hands a choice on; a cancelled dialog does nothing', async () => {
    const added: string[][] = [];
    const answers: (string[] | null)[] = [['/a.png', '/b.txt'], null];
    shell.on('plugin:dialog|open', () => answers.shift());
    render(<Views onAddFiles={(p) => added.push(p)} />);
    fireEvent.click(screen.getByText('添加图片'));
    await act(() => flush());
    fireEvent.click(screen.getByText('添加图片'));
    await act(() => flush());
    expect(shell.callsOf('plugin:dialog|open')).toEqual([
      { options: { multiple: true, filters: [{ name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif'] }] } },
      { options: { multiple: true, filters: [{ name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif'] }] } },
    ]);
    expect(added).toEqual([['/a.png', '/b.txt']]);
  });

  it('打开 and 导出 show for a task with a result', async () => {
    shell.on('open_in_folder', () => null);
    act(() => useAppStore.getState().addTasks([task('a'), task('b', 'completed', { result: RESULT })]));
    render(<Views />);
    expect(screen.queryByText('打开')).toBeNull();
    fireEvent.click(rowOf('b.png'));
    fireEvent.click(screen.getByText('打开'));
    expect(shell.callsOf('open_in_folder')).toEqual([{ path: '/out/b_matting.png' }]);
    fireEvent.click(screen.getByText('导出'));
    expect(exportResult).toHaveBeenCalledWith(useAppStore.getState().tasks[1], TASK_BAR_EXPORT);
    await act(() => flush());
  });

  it('a failing open_in_folder is not shown', async () => {
    shell.on('open_in_folder', () => {
      throw 'no file manager';
    });
    act(() => useAppStore.getState().addTasks([task('b', 'completed', { result: RESULT })]));
    render(<Views />);
    fireEvent.click(screen.getByText('打开'));
    await act(() => flush());
    expect(screen.queryByText(/no file manager/)).toBeNull();
  });

  it('清除已完成, 清理已完成 and 清除全部, also during a run', () => {
    act(() => {
      useAppStore.getState().addTasks([task('a', 'completed'), task('b', 'error'), task('c', 'processing'), task('d', 'completed')]);
      useAppStore.getState().setProcessing(true);
    });
    render(<Views />);
    fireEvent.click(screen.getByText('清除已完成'));
    expect(useAppStore.getState().tasks.map((t) => t.id)).toEqual(['b', 'c']);
    act(() => useAppStore.getState().updateTask('b', { status: 'completed' }));
    fireEvent.click(screen.getByText('清理已完成'));
    expect(useAppStore.getState().tasks.map((t) => t.id)).toEqual(['c']);
    fireEvent.click(screen.getByText('清除全部'));
    expect(useAppStore.getState().tasks).toEqual([]);
    expect(useAppStore.getState().isProcessing).toBe(true);
    expect(screen.getByText('暂无图片')).toBeInTheDocument();
    expect(screen.queryByTestId('batch-status')).toBeNull();
  });
});
