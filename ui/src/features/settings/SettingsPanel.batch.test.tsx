// @vitest-environment jsdom
// The settings panel running a batch: its order, its progress and how it ends.
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ProcessingSettings } from '../../bridge/types';
import { useAppStore } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush } from '../../test/fakeShell';
import { shell, task, result, renderPanel, deferredRuns, statuses, setUpSettingsPanel } from './settingsPanelTestKit';

setUpSettingsPanel();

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
