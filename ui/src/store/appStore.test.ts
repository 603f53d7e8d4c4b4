import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcessResult } from '../bridge/types';
import { initialState, newTaskId, useAppStore, type AppState, type ImageTask } from './appStore';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS } from './settings';
import { task } from './testTasks';

const RESULT: ProcessResult = {
  outputPath: '/out/a_matting.png',
  previewPath: '/out/a_preview.png',
  width: 4,
  height: 3,
  format: 'png',
  fileSize: 10,
  maskDataUrl: 'data:image/png;base64,',
} as ProcessResult;

const ids = (s: AppState) => s.tasks.map((t) => t.id);

describe('store actions', () => {
  beforeEach(() => useAppStore.setState(initialState()));

  // Each case: the tasks and selection before, the action, the ids and selection after.
  const cases: {
    name: string;
    tasks: ImageTask[];
    selected: string | null;
    act: () => void;
    ids: string[];
    selectedAfter: string | null;
  }[] = [
    { name: 'add to an empty list selects the first added', tasks: [], selected: null,
      act: () => useAppStore.getState().addTasks([task('a'), task('b')]), ids: ['a', 'b'], selectedAfter: 'a' },
    { name: 'add keeps an existing selection', tasks: [task('a'), task('b')], selected: 'b',
      act: () => useAppStore.getState().addTasks([task('c')]), ids: ['a', 'b', 'c'], selectedAfter: 'b' },
    { name: 'add skips ids already listed', tasks: [task('a')], selected: null,
      act: () => useAppStore.getState().addTasks([task('a'), task('b')]), ids: ['a', 'b'], selectedAfter: 'b' },
    { name: 'adding nothing new leaves no selection', tasks: [task('a')], selected: null,
      act: () => useAppStore.getState().addTasks([task('a')]), ids: ['a'], selectedAfter: null },
    { name: 'removing the selected task selects the last one', tasks: [task('a'), task('b'), task('c')], selected: 'a',
      act: () => useAppStore.getState().removeTask('a'), ids: ['b', 'c'], selectedAfter: 'c' },
    { name: 'removing the selected middle task selects the last, not a neighbour',
      tasks: [task('a'), task('b'), task('c')], selected: 'b',
      act: () => useAppStore.getState().removeTask('b'), ids: ['a', 'c'], selectedAfter: 'c' },
    { name: 'removing another task keeps the selection', tasks: [task('a'), task('b'), task('c')], selected: 'a',
      act: () => useAppStore.getState().removeTask('c'), ids: ['a', 'b'], selectedAfter: 'a' },
    { name: 'removing the only task selects nothing', tasks: [task('a')], selected: 'a',
      act: () => useAppStore.getState().removeTask('a'), ids: [], selectedAfter: null },
    { name: 'select sets the id', tasks: [task('a'), task('b')], selected: 'a',
      act: () => useAppStore.getState().selectTask('b'), ids: ['a', 'b'], selectedAfter: 'b' },
    { name: 'clearCompleted keeps idle and failed tasks and a surviving selection',
      tasks: [task('a', 'completed'), task('b', 'error'), task('c', 'idle'), task('d', 'completed')], selected: 'b',
      act: () => useAppStore.getState().clearCompleted(), ids: ['b', 'c'], selectedAfter: 'b' },
    { name: 'clearCompleted of the selected task selects the last remaining',
      tasks: [task('a', 'completed'), task('b', 'error'), task('c', 'idle')], selected: 'a',
      act: () => useAppStore.getState().clearCompleted(), ids: ['b', 'c'], selectedAfter: 'c' },
    { name: 'clearCompleted of everything selects nothing',
      tasks: [task('a', 'completed')], selected: 'a',
      act: () => useAppStore.getState().clearCompleted(), ids: [], selectedAfter: null },
    { name: 'clearAll empties the list', tasks: [task('a'), task('b', 'processing')], selected: 'b',
      act: () => useAppStore.getState().clearAll(), ids: [], selectedAfter: null },
  ];

  it.each(cases)('$name', ({ tasks, selected, act, ids: after, selectedAfter }) => {
    useAppStore.setState({ tasks, selectedTaskId: selected });
    const before = useAppStore.getState().tasks;
    act();
    const s = useAppStore.getState();
    expect(ids(s)).toEqual(after);
    expect(s.selectedTaskId).toBe(selectedAfter);
    // A new list, the old one untouched.
    expect(before.map((t) => t.id)).toEqual(tasks.map((t) => t.id));
    if (after.length !== tasks.length) expect(s.tasks).not.toBe(before);
  });

  it('updateTask lays fields over one task with a new record; an unknown id changes nothing', () => {
    useAppStore.setState({ tasks: [task('a'), task('b')] });
    const [a0, b0] = useAppStore.getState().tasks;
    useAppStore.getState().updateTask('a', { thumbnail: 'data:x', status: 'error', error: 'boom' });
    const [a1, b1] = useAppStore.getState().tasks;
    expect(a1).toMatchObject({ id: 'a', thumbnail: 'data:x', status: 'error', error: 'boom', fileName: 'a.png' });
    expect(a1).not.toBe(a0);
    expect(a0.thumbnail).toBeUndefined();
    expect(b1).toBe(b0);
    const list = useAppStore.getState().tasks;
    useAppStore.getState().updateTask('zzz', { status: 'completed' });
    expect(useAppStore.getState().tasks.map((t) => t.status)).toEqual(list.map((t) => t.status));
  });

  // The task keeps the reply without the mask's data (megabytes for a 12 MP photo, kept for
  // every finished task), only whether there was a mask; JPEG output keeps it, since its file
  // has no alpha and the full-size export rebuilds the cut-out from the photograph and the mask.
  const MASK = 'data:image/png;base64,' + 'A'.repeat(4096);
  it.each([
    { format: 'png', mask: MASK, hasMask: true, kept: undefined },
    { format: 'webp', mask: MASK, hasMask: true, kept: undefined },
    { format: 'png', mask: null, hasMask: false, kept: undefined },
    { format: 'jpg', mask: MASK, hasMask: true, kept: MASK },
    { format: 'jpg', mask: null, hasMask: false, kept: undefined },
  ] as const)('updateTaskResult completes the task with its result ($format, mask $hasMask)', ({ format, mask, hasMask, kept: keptMask }) => {
    useAppStore.setState({ tasks: [{ ...task('a', 'processing'), error: 'old' }] });
    useAppStore.getState().updateTaskResult('a', { ...RESULT, format, maskDataUrl: mask });
    const { maskDataUrl: _sent, ...kept } = RESULT;
    const done = useAppStore.getState().tasks[0];
    expect(done).toMatchObject({ status: 'completed', progress: 100, error: 'old' });
    const want = keptMask === undefined ? { ...kept, format, hasMask } : { ...kept, format, hasMask, maskDataUrl: keptMask };
    expect(done.result).toEqual(want);
  });

  it('updateSettings lays fields over currentSettings; an absent field drops out', () => {
    const before = useAppStore.getState().currentSettings;
    useAppStore.getState().updateSettings({ targetWidth: 390, targetHeight: 567, bgType: 'white' });
    expect(useAppStore.getState().currentSettings).toEqual({ ...DEFAULT_SETTINGS, targetWidth: 390, targetHeight: 567, bgType: 'white' });
    useAppStore.getState().updateSettings({ targetWidth: undefined, targetHeight: undefined });
    const after = useAppStore.getState().currentSettings;
    expect('targetWidth' in after || 'targetHeight' in after).toBe(false);
    expect(before).toEqual(DEFAULT_SETTINGS);
  });

  it('updateAppSettings replaces top-level fields, defaultSettings whole', () => {
    useAppStore.getState().updateAppSettings({ outputDir: '/o', defaultSettings: { ...DEFAULT_SETTINGS, quality: 50 } });
    expect(useAppStore.getState().appSettings).toEqual({
      ...DEFAULT_APP_SETTINGS, outputDir: '/o', defaultSettings: { ...DEFAULT_SETTINGS, quality: 50 },
    });
    expect(DEFAULT_APP_SETTINGS.defaultSettings.quality).toBe(95);
  });

  it('flags, model status and the export function', () => {
    const s = useAppStore.getState();
    s.setProcessing(true);
    s.setDragOver(true);
    s.setModelDialogOpen(true);
    s.setModelStatus({ downloading: true, progress: 40, error: 'x' });
    s.setModelStatus({ error: undefined });
    const fn = () => 'data:';
    s.setExportFn(fn);
    const after = useAppStore.getState();
    expect([after.isProcessing, after.dragOver, after.modelDialogOpen, after.exportFn]).toEqual([true, true, true, fn]);
    expect(after.modelStatus).toEqual({ ...initialState().modelStatus, downloading: true, progress: 40 });
    s.setExportFn(null);
    expect(useAppStore.getState().exportFn).toBeNull();
  });
});

describe('newTaskId', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    { now: 1700000000123, random: 0.5, id: '1700000000123-i' },
    { now: 1, random: 0.123456789, id: '1-4fzzzxj' },
    { now: 42, random: 0, id: '42-' },
  ])('time $now and random $random give $id', ({ now, random, id }) => {
    vi.spyOn(Date, 'now').mockReturnValue(now);
    vi.spyOn(Math, 'random').mockReturnValue(random);
    expect(newTaskId()).toBe(id);
  });

  it('two ids in the same millisecond differ', () => {
    expect(newTaskId()).not.toBe(newTaskId());
  });
});
