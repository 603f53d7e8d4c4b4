// @vitest-environment jsdom
// The document the view lays out: the photo's whole size before a run, though the picture it
// draws is the shell's smaller fitted copy; the written result's size after one.
import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush, installFakeShell } from '../../test/fakeShell';
import type { PreviewEngine, PreviewEngineOptions } from './engine';

const built = vi.hoisted(() => [] as { source: HTMLImageElement | HTMLCanvasElement; options: PreviewEngineOptions }[]);

vi.mock('./engine', async (importOriginal) => {
  const real = await importOriginal<typeof import('./engine')>();
  return {
    ...real,
    createPreviewEngine: (
      _c: HTMLDivElement,
      _w: number,
      _h: number,
      source: HTMLImageElement | HTMLCanvasElement,
      options: PreviewEngineOptions = {},
    ): PreviewEngine => {
      built.push({ source, options });
      const size = options.pictureSize ?? { width: 0, height: 0 };
      return new Proxy({} as PreviewEngine, {
        get: (_t, name) =>
          name === 'getNaturalSize' || name === 'getDocumentSize' ? () => ({ ...size }) : () => undefined,
      });
    },
  };
});

function picture(name: string, width: number, height: number): HTMLImageElement {
  const img = document.createElement('img');
  img.alt = name;
  Object.defineProperty(img, 'naturalWidth', { value: width });
  Object.defineProperty(img, 'naturalHeight', { value: height });
  return img;
}

const copy = picture('fitted copy', 2048, 1536);
// The written preview arrives as samples, which the view puts into a canvas of their size.
const preview = document.createElement('canvas');
vi.mock('../../canvas', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../canvas')>()),
  canvasOfSamples: ({ width, height }: { width: number; height: number }) =>
    Object.assign(preview, { width, height }),
}));
vi.mock('../../bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../bridge')>()),
  loadFittedImage: vi.fn(async () => ({ image: copy, size: { width: 8000, height: 6000 } })),
  loadRecentPicture: vi.fn(async () => ({ width: 800, height: 600, data: new Uint8ClampedArray(800 * 600 * 4) })),
}));

const { PreviewCanvas } = await import('./PreviewCanvas');

const task: ImageTask = {
  id: 't1',
  fileName: 'big.jpg',
  filePath: '/in/big.jpg',
  status: 'idle',
  progress: 0,
  settings: { ...DEFAULT_SETTINGS },
};
const result = {
  outputPath: '/out/big_matting.png',
  width: 7990,
  height: 5990,
  format: 'png',
  fileSize: 10,
  previewPath: '/out/big_preview.png',
  hasMask: true,
};

beforeEach(() => {
  installFakeShell();
  built.length = 0;
});

describe('PreviewCanvas document size', () => {
  it.each([
    { what: 'before a run', t: task, source: copy, compare: null, size: { width: 8000, height: 6000 } },
    {
      what: 'with a result',
      t: { ...task, status: 'completed' as const, result },
      source: preview,
      compare: copy,
      size: { width: 7990, height: 5990 },
    },
  ])('$what', async ({ t, source, compare, size }) => {
    render(<PreviewCanvas task={t} />);
    await flush(10);
    expect(built).toHaveLength(1);
    expect(built[0].source).toBe(source);
    expect(built[0].options.compareHtml ?? null).toBe(compare);
    expect(built[0].options.pictureSize).toEqual(size);
    if (source === preview) expect([preview.width, preview.height]).toEqual([800, 600]);
    expect(useAppStore.getState().exportFn).not.toBeNull();
  });
});
