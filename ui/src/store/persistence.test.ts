import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STORE_KEY } from './appStore';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS, SIZE_TEMPLATES, templateIdForSettings } from './settings';
import { task } from './testTasks';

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
    // The target size is one setting: a pair a run would refuse takes the image's own size.
    { name: 'a target size beyond every side', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, targetWidth: 1e9, targetHeight: 1e9 } },
      current: DEFAULT_SETTINGS, app: prefs, named: ['currentSettings.targetWidth', 'currentSettings.targetHeight'] },
    { name: 'the largest safe integer beside a valid height', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, targetWidth: Number.MAX_SAFE_INTEGER, targetHeight: 600 } },
      current: DEFAULT_SETTINGS, app: prefs, named: ['currentSettings.targetWidth', 'currentSettings.targetHeight'] },
    { name: 'two sides a run accepts alone but not together', state: { appSettings: { ...prefs,
      defaultSettings: { ...DEFAULT_SETTINGS, targetWidth: 20000, targetHeight: 20000 } }, currentSettings: DEFAULT_SETTINGS },
      current: DEFAULT_SETTINGS, app: prefs,
      named: ['appSettings.defaultSettings.targetWidth', 'appSettings.defaultSettings.targetHeight'] },
    { name: 'the largest size a run accepts', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, targetWidth: 16384, targetHeight: 16384 } },
      current: { ...DEFAULT_SETTINGS, targetWidth: 16384, targetHeight: 16384 }, app: prefs, named: [] },
    { name: 'a side stored alone', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, targetHeight: 600 } },
      current: { ...DEFAULT_SETTINGS, targetHeight: 600 }, app: prefs, named: [] },
    { name: 'a side stored alone that no size can have', state: { appSettings: prefs,
      currentSettings: { ...DEFAULT_SETTINGS, targetWidth: 2 ** 32 } },
      current: DEFAULT_SETTINGS, app: prefs, named: ['currentSettings.targetWidth'] },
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
