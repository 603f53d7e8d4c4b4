// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcessingSettings } from '../bridge/types';
import { DEFAULT_SETTINGS } from '../store/settings';
import { useAppStore, type ImageTask } from '../store/appStore';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { exportResult, SETTINGS_PANEL_EXPORT, TASK_BAR_EXPORT } from './exportResult';

// Loading pictures is the real window's business; here the flow gets a stand-in.
const picture = { full: true } as unknown as HTMLCanvasElement;
vi.mock('./fullSizePicture', () => ({ fullSizePicture: vi.fn(async () => picture) }));
const { fullSizePicture } = await import('./fullSizePicture');

const task: ImageTask = {
  id: 't1',
  fileName: 'photo.final.png',
  filePath: '/in/photo.final.png',
  status: 'completed',
  progress: 100,
  settings: { ...DEFAULT_SETTINGS },
  result: {
    outputPath: '/out/photo.final_matting.png',
    width: 40,
    height: 30,
    format: 'png',
    fileSize: 10,
    previewPath: '/out/photo.final_preview.png',
  },
};

let shell: FakeShell;
let lines: string[];

function settings(fields: Partial<ProcessingSettings>) {
  useAppStore.getState().updateSettings(fields);
}

beforeEach(() => {
  shell = installFakeShell();
  shell.on('export_image_dialog', () => '/saved/copy.png');
  shell.on('save_data_url', () => '/saved/composite');
  lines = [];
  for (const level of ['log', 'warn', 'error'] as const) {
    // Only the flow's own lines (the store's storage warnings on node are not its business).
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      if (String(args[0]).startsWith('[')) lines.push(`${level} ${args.map(String).join(' ')}`);
    });
  }
});

afterEach(() => vi.restoreAllMocks());

describe('exportResult', () => {
  it('does nothing without a written output', async () => {
    await exportResult({ ...task, result: undefined });
    expect(shell.calls).toEqual([]);
    expect(lines).toEqual([]);
  });

  it.each([
    { bgType: 'transparent' as const, withView: true },
    { bgType: 'color' as const, withView: false },
  ])('copies the written file for $bgType (view ready: $withView)', async ({ bgType, withView }) => {
    settings({ bgType, outputFormat: 'jpg' });
    const render = vi.fn(() => 'data:image/jpeg;base64,AAAA');
    if (withView) useAppStore.getState().setExportFn(render);
    await exportResult(task);
    expect(render).not.toHaveBeenCalled();
    expect(shell.callsOf('export_image_dialog')).toEqual([{ sourcePath: '/out/photo.final_matting.png' }]);
    expect(shell.callsOf('save_data_url')).toEqual([]);
    expect(lines).toEqual([
      `log [export] bgType= ${bgType} exportFn= ${withView}`,
      'log [export] falling back to export_image_dialog (transparent or no engine)',
      'log [export] export_image_dialog result: /saved/copy.png',
    ]);
  });

  it.each([
    { format: 'png' as const, mime: 'image/png', quality: undefined, name: 'photo.final_matting.png' },
    { format: 'jpg' as const, mime: 'image/jpeg', quality: 0.95, name: 'photo.final_matting.jpg' },
    { format: 'webp' as const, mime: 'image/webp', quality: 0.95, name: 'photo.final_matting.webp' },
  ])('saves the full-size composite as $format', async ({ format, mime, quality, name }) => {
    settings({ bgType: 'white', outputFormat: format, quality: 40 });
    const dataUrl = `data:${mime};base64,QUJD`;
    const render = vi.fn(() => dataUrl);
    useAppStore.getState().setExportFn(render);
    await exportResult(task, TASK_BAR_EXPORT);
    expect(fullSizePicture).toHaveBeenCalledWith(task.filePath, task.result, task.settings);
    expect(render).toHaveBeenCalledWith(mime, quality, picture);
    expect(shell.callsOf('save_data_url')).toEqual([{ dataUrl, suggestedName: name }]);
    expect(lines).toEqual([
      'log [TaskBar export] bgType= white exportFn= true',
      `log [TaskBar export] dataUrl length: ${dataUrl.length} mimeType: ${mime}`,
      'log [TaskBar export] saved to: /saved/composite',
    ]);
  });

  it.each([
    { format: 'png' as const, forJpeg: false, name: 'photo.final_matting.png' },
    { format: 'jpg' as const, forJpeg: true, name: 'photo.final_matting.jpg' },
    { format: 'webp' as const, forJpeg: false, name: 'photo.final_matting.webp' },
  ])('hands the composite as samples to the backend for $format', async ({ format, forJpeg, name }) => {
    settings({ bgType: 'color', outputFormat: format });
    shell.on('save_composite', () => '/saved/composite');
    const samples = { width: 40, height: 30, data: new Uint8ClampedArray(40 * 30 * 4) } as ImageData;
    const render = vi.fn(() => 'data:image/png;base64,QUJD');
    const pixels = vi.fn(() => samples);
    useAppStore.getState().setExportFn(Object.assign(render, { pixels }));
    await exportResult(task);
    expect(pixels).toHaveBeenCalledWith(forJpeg, picture);
    expect(render).not.toHaveBeenCalled();
    // The samples cross as a request's body, the command names them by the answered token.
    expect(shell.staged).toEqual([samples.data]);
    expect(shell.staged[0]).toBe(samples.data);
    expect(shell.calls).toEqual([
      { cmd: 'save_composite', args: { suggestedName: name, format, width: 40, height: 30, samples: '1' } },
    ]);
    expect(lines).toEqual([
      'log [export] bgType= color exportFn= true',
      `log [export] pixels: 40 x 30 format: ${format}`,
      'log [export] saved to: /saved/composite',
    ]);
  });

  it('saves nothing when the view cannot draw the samples', async () => {
    settings({ bgType: 'color', outputFormat: 'png' });
    useAppStore.getState().setExportFn(Object.assign(() => '', { pixels: () => null }));
    await exportResult(task);
    expect(shell.calls).toEqual([]);
    expect(lines).toEqual([
      'log [export] bgType= color exportFn= true',
      'warn [export] empty composite, nothing saved',
    ]);
  });

  it('has a PNG composite saved as WebP by the backend when the view cannot encode WebP', async () => {
    settings({ bgType: 'color', outputFormat: 'webp' });
    const dataUrl = 'data:image/png;base64,QUJD';
    useAppStore.getState().setExportFn(() => dataUrl);
    await exportResult(task);
    expect(shell.callsOf('save_data_url')).toEqual([
      { dataUrl, suggestedName: 'photo.final_matting.webp', format: 'webp' },
    ]);
  });

  it('saves nothing under a name its bytes would contradict', async () => {
    settings({ bgType: 'color', outputFormat: 'jpg' });
    useAppStore.getState().setExportFn(() => 'data:image/png;base64,QUJD');
    await exportResult(task);
    expect(shell.callsOf('save_data_url')).toEqual([]);
    expect(lines).toContain('error [export] failed: the view encoded image/png instead of image/jpeg');
  });

  it.each([
    { caller: SETTINGS_PANEL_EXPORT, warned: true },
    { caller: TASK_BAR_EXPORT, warned: false },
  ])('saves nothing from an empty composite ($caller.logPrefix warns: $warned)', async ({ caller, warned }) => {
    settings({ bgType: 'gradient' });
    useAppStore.getState().setExportFn(() => '');
    await exportResult(task, caller);
    expect(shell.callsOf('save_data_url')).toEqual([]);
    expect(lines.some((l) => l.startsWith(`warn ${caller.logPrefix}`))).toBe(warned);
  });

  it.each([
    {
      what: 'a cancelled save dialog',
      setUp: () => {
        shell.on('save_data_url', () => {
          throw 'cancelled';
        });
        useAppStore.getState().setExportFn(() => 'data:image/png;base64,QQ==');
      },
    },
    {
      what: 'a render that throws',
      setUp: () =>
        useAppStore.getState().setExportFn(() => {
          throw new Error('tainted canvas');
        }),
    },
    {
      what: 'a full-size picture that cannot be loaded',
      setUp: () => {
        vi.mocked(fullSizePicture).mockRejectedValueOnce(new Error('the written result could not be loaded'));
        useAppStore.getState().setExportFn(() => 'data:image/png;base64,QQ==');
      },
    },
    {
      what: 'a view that changes while the full-size picture loads',
      setUp: () => {
        vi.mocked(fullSizePicture).mockImplementationOnce(async () => {
          useAppStore.getState().setExportFn(() => 'data:image/png;base64,QQ==');
          return picture;
        });
        useAppStore.getState().setExportFn(() => 'data:image/png;base64,QQ==');
      },
    },
  ])('logs $what and ends quietly', async ({ setUp }) => {
    settings({ bgType: 'color' });
    setUp();
    await expect(exportResult(task)).resolves.toBeUndefined();
    expect(lines.filter((l) => l.startsWith('error [export] failed: '))).toHaveLength(1);
  });
});
