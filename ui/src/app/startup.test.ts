// @vitest-environment jsdom
// The start-up check against a fake shell: what each answer of check_model and init_model
// leaves in the store, whether the model dialog opens, and what goes to the console.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type Handler } from '../test/fakeShell';
import { DEFAULT_MODEL_STATE, useAppStore, type ModelState } from '../store/appStore';
import { runStartupCheck } from './startup';

const MODEL = { exists: true, path: '/data/models/model.onnx', size_bytes: 4096 };

afterEach(() => vi.restoreAllMocks());

interface Case {
  name: string;
  check: Handler;
  init: Handler;
  dialog: boolean;
  inits: number;
  status: Partial<ModelState>;
  warning: [string, string] | null;
}

describe('runStartupCheck', () => {
  it.each<Case>([
    {
      name: 'a present model is loaded and no dialog opens',
      check: () => MODEL,
      init: () => null,
      dialog: false,
      inits: 1,
      status: { exists: true, path: MODEL.path, size: 4096, downloading: false, progress: 100, loaded: true, loading: false },
      warning: null,
    },
    {
      name: 'a model that fails to load warns and opens the dialog with the reason; it is not loaded',
      check: () => MODEL,
      init: () => Promise.reject('模型初始化失败: Protobuf parsing failed.'),
      dialog: true,
      inits: 1,
      status: {
        exists: true,
        path: MODEL.path,
        size: 4096,
        loaded: false,
        loading: false,
        error: '模型初始化失败: Protobuf parsing failed.',
      },
      warning: ['模型加载到内存失败:', '模型初始化失败: Protobuf parsing failed.'],
    },
    {
      name: 'a missing model opens the dialog without loading',
      check: () => ({ exists: false, path: MODEL.path, size_bytes: 0 }),
      init: () => null,
      dialog: true,
      inits: 0,
      status: { ...DEFAULT_MODEL_STATE, exists: false, downloading: false },
      warning: null,
    },
    {
      name: 'a failed check warns, opens the dialog and keeps the defaults',
      check: () => Promise.reject('no folder'),
      init: () => null,
      dialog: true,
      inits: 0,
      status: DEFAULT_MODEL_STATE,
      warning: ['模型检查失败:', 'no folder'],
    },
  ])('$name', async ({ check, init, dialog, inits, status, warning }) => {
    const shell = installFakeShell().on('check_model', check).on('init_model', init);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});

    await runStartupCheck();

    const s = useAppStore.getState();
    expect(s.modelDialogOpen).toBe(dialog);
    expect(s.modelStatus).toMatchObject(status);
    expect(shell.callsOf('check_model')).toEqual([{}]);
    expect(shell.callsOf('init_model')).toEqual(
      Array.from({ length: inits }, () => ({ modelPath: MODEL.path, provider: 'coreml' })),
    );
    if (warning) expect(warn).toHaveBeenCalledWith(...warning);
    else expect(warn).not.toHaveBeenCalled();
  });

  it('resolves only after the model has loaded', async () => {
    let loaded!: () => void;
    installFakeShell()
      .on('check_model', () => MODEL)
      .on('init_model', () => new Promise<null>((res) => (loaded = () => res(null))));
    let done = false;
    const check = runStartupCheck().then(() => (done = true));
    await vi.waitFor(() => expect(loaded).toBeTypeOf('function'));
    expect(done).toBe(false);
    expect(useAppStore.getState().modelStatus).toMatchObject({ loading: true, loaded: false });
    loaded();
    await check;
    expect(done).toBe(true);
  });
});
