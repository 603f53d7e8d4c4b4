import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcessResult } from '../bridge/types';
import { initialState, newTaskId, STORE_KEY, useAppStore, type AppState, type ImageTask } from './appStore';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS, SIZE_TEMPLATES, templateIdForSettings } from './settings';

function task(id: string, status: ImageTask['status'] = 'idle'): ImageTask {
  return { id, fileName: `${id}.png`, filePath: `/p/${id}.png`, status, progress: 0, settings: { ...DEFAULT_SETTINGS } };
}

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

describe('size templates', () => {
  it('labels and sizes in order', () => {
    expect(SIZE_TEMPLATES.map((t) => [t.id, t.label, t.width, t.height])).toEqual([
      ['original', '原始尺寸', 0, 0],
      ['一寸', '一寸 (25x35mm)', 295, 413],
      ['小二寸', '小二寸 (33x48mm)', 390, 567],
      ['二寸', '二寸 (35x49mm)', 413, 579],
      ['大一寸', '大一寸 (33x48mm)', 390, 567],
      ['五寸', '五寸 (5x3.5")', 1500, 1050],
      ['custom', '自定义', 0, 0],
    ]);
  });

  it.each([
    [{}, 'original'],
    [{ targetWidth: 390, targetHeight: 567 }, '小二寸'],
    [{ targetWidth: 1500, targetHeight: 1050 }, '五寸'],
    [{ targetWidth: 100, targetHeight: 567 }, 'custom'],
    [{ targetWidth: 390 }, 'custom'],
    [{ targetWidth: 0, targetHeight: 0 }, 'original'],
  ])('%j is %s', (s, id) => {
    expect(templateIdForSettings(s)).toBe(id);
  });
});

// The store reads its entry once, when the module is loaded: each case loads a fresh copy
// over a storage holding the given text.
describe('persistence', () => {
  class MemoryStorage {
    map = new Map<string, string>();
    getItem(k: string) {
      return this.map.get(k) ?? null;
    }
    setItem(k: string, v: string) {
      this.map.set(k, String(v));
    }
    removeItem(k: string) {
      this.map.delete(k);
    }
  }

  let storage: MemoryStorage;
  beforeEach(() => {
    vi.resetModules();
    storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  async function load(entry?: string) {
    if (entry !== undefined) storage.setItem(STORE_KEY, entry);
    const mod = await import('./appStore');
    return mod.useAppStore;
  }
  const stored = () => JSON.parse(storage.getItem(STORE_KEY)!);
  const custom = { ...DEFAULT_SETTINGS, bgType: 'white', targetWidth: 390, targetHeight: 567 };
  const prefs = { outputDir: '/out', autoExport: false, autoOverwrite: true, defaultSettings: { ...DEFAULT_SETTINGS } };

  it.each([
    { name: 'no entry', entry: undefined, current: DEFAULT_SETTINGS, app: DEFAULT_APP_SETTINGS, consoleError: false },
    { name: 'invalid JSON, silently', entry: '{not json', current: DEFAULT_SETTINGS, app: DEFAULT_APP_SETTINGS, consoleError: false },
    { name: 'another version, with a console error',
      entry: JSON.stringify({ state: { currentSettings: custom, appSettings: prefs }, version: 1 }),
      current: DEFAULT_SETTINGS, app: DEFAULT_APP_SETTINGS, consoleError: true },
    { name: 'version 0', entry: JSON.stringify({ state: { currentSettings: custom, appSettings: prefs }, version: 0 }),
      current: custom, app: prefs, consoleError: false },
    { name: 'version missing', entry: JSON.stringify({ state: { currentSettings: custom } }),
      current: custom, app: DEFAULT_APP_SETTINGS, consoleError: false },
  ])('restore: $name', async ({ entry, current, app, consoleError }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = await load(entry);
    // Read synchronously: the state is there as soon as the module is.
    expect(store.getState().currentSettings).toEqual(current);
    expect(store.getState().appSettings).toEqual(app);
    expect(error.mock.calls.length > 0).toBe(consoleError);
    // A restore writes nothing back.
    expect(storage.getItem(STORE_KEY)).toBe(entry ?? null);
    // The next update rewrites the entry, always with version 0.
    store.getState().setDragOver(true);
    expect(stored()).toEqual({ state: { appSettings: app, currentSettings: current }, version: 0 });
  });

  // Each case: the stored state, what the store holds after loading, and the members named on
  // the console as replaced by their defaults.
  const gradient = {
    type: 'linear', colorStops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ff8800' }],
    x1: 0, y1: 0.5, x2: 1, y2: 0.5,
  };
  const { outputFormat: _f, ...noFormat } = DEFAULT_SETTINGS;
  const { autoOverwrite: _o, ...noOverwrite } = prefs;
  it.each([
    { name: 'a gradient that is a list', state: { currentSettings: { ...DEFAULT_SETTINGS, bgType: 'gradient', bgGradient: [1, 2, 3] } },
      current: { ...DEFAULT_SETTINGS, bgType: 'gradient' }, app: DEFAULT_APP_SETTINGS,
      named: ['appSettings', 'currentSettings.bgGradient'] },
    { name: 'gradient stops that are null', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, bgGradient: { ...gradient, colorStops: [null, null] } } },
      current: DEFAULT_SETTINGS, app: prefs, named: ['currentSettings.bgGradient'] },
    { name: 'gradient points out of the document', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, bgGradient: { ...gradient, x2: 'right' } } },
      current: DEFAULT_SETTINGS, app: prefs, named: ['currentSettings.bgGradient'] },
    { name: 'a colour that is a number', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, bgType: 'color', bgColor: 123456 } },
      current: { ...DEFAULT_SETTINGS, bgType: 'color' }, app: prefs, named: ['currentSettings.bgColor'] },
    { name: 'empty preferences', state: { appSettings: {}, currentSettings: DEFAULT_SETTINGS },
      current: DEFAULT_SETTINGS, app: DEFAULT_APP_SETTINGS,
      named: ['appSettings.outputDir', 'appSettings.autoExport', 'appSettings.autoOverwrite', 'appSettings.defaultSettings'] },
    { name: 'a record without its format', state: { appSettings: prefs, currentSettings: noFormat },
      current: DEFAULT_SETTINGS, app: prefs, named: ['currentSettings.outputFormat'] },
    { name: 'preferences without overwriting', state: { appSettings: noOverwrite, currentSettings: DEFAULT_SETTINGS },
      current: DEFAULT_SETTINGS, app: { ...prefs, autoOverwrite: false }, named: ['appSettings.autoOverwrite'] },
    { name: 'values of the wrong kind or out of range', state: { appSettings: prefs,
      currentSettings: { mode: 'both', outputFormat: 'gif', quality: 'abc', bgType: 'video', bgColor: '#fff',
        bgOpacity: 101, maintainAspectRatio: 'yes', targetWidth: 0, targetHeight: 2.5, bgImageUrl: 7 } },
      current: DEFAULT_SETTINGS, app: prefs,
      named: ['mode', 'outputFormat', 'quality', 'bgType', 'bgColor', 'bgOpacity', 'maintainAspectRatio',
        'targetWidth', 'targetHeight', 'bgImageUrl'].map((k) => `currentSettings.${k}`) },
    { name: 'records that are not objects', state: { appSettings: 'x', currentSettings: [DEFAULT_SETTINGS] },
      current: DEFAULT_SETTINGS, app: DEFAULT_APP_SETTINGS, named: ['appSettings', 'currentSettings'] },
    { name: 'a whole record is kept, unknown members left out', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, bgType: 'gradient', bgGradient: gradient, targetWidth: 10000,
        targetHeight: 20000, bgImageUrl: 'quorv-file://localhost/a.png', extra: 1 } },
      current: { ...DEFAULT_SETTINGS, bgType: 'gradient', bgGradient: gradient, targetWidth: 10000,
        targetHeight: 20000, bgImageUrl: 'quorv-file://localhost/a.png' }, app: prefs, named: [] },
  ])('restore member by member: $name', async ({ state, current, app, named }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = await load(JSON.stringify({ state, version: 0 }));
    expect(store.getState().currentSettings).toEqual(current);
    expect(store.getState().appSettings).toEqual(app);
    expect(warn.mock.calls).toEqual(named.map((path) => ['存储的设置项无效，已改用默认值:', path]));
    // What a run would send carries no stray members.
    expect(Object.keys(store.getState().currentSettings).sort()).toEqual(Object.keys(current).sort());
  });

  it('every update rewrites exactly the two settings records', async () => {
    const store = await load();
    store.getState().addTasks([task('a')]);
    store.getState().setModelStatus({ progress: 12 });
    expect(Object.keys(stored())).toEqual(['state', 'version']);
    expect(Object.keys(stored().state).sort()).toEqual(['appSettings', 'currentSettings']);
    expect(JSON.stringify(stored())).not.toContain('a.png');
  });

  it('"original" removes the target size from the stored JSON', async () => {
    const store = await load();
    store.getState().updateSettings({ targetWidth: 295, targetHeight: 413 });
    expect(stored().state.currentSettings).toMatchObject({ targetWidth: 295, targetHeight: 413 });
    store.getState().updateSettings({ targetWidth: undefined, targetHeight: undefined });
    const text = storage.getItem(STORE_KEY)!;
    expect(text).not.toContain('targetWidth');
    expect(text).not.toContain('targetHeight');
  });

  it('390 x 567 is restored as 小二寸, also after 大一寸 was chosen', async () => {
    const first = await load();
    const big = SIZE_TEMPLATES.find((t) => t.id === '大一寸')!;
    first.getState().updateSettings({ targetWidth: big.width, targetHeight: big.height });
    const text = storage.getItem(STORE_KEY)!;
    vi.resetModules();
    storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
    const second = await load(text);
    expect(templateIdForSettings(second.getState().currentSettings)).toBe('小二寸');
  });

  it('without local storage the store works and warns at each update', async () => {
    vi.stubGlobal('localStorage', undefined);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const mod = await import('./appStore');
    mod.useAppStore.getState().addTasks([task('a')]);
    mod.useAppStore.getState().selectTask('a');
    expect(mod.useAppStore.getState().tasks).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(2);
  });
});
