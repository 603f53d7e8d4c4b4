// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PreviewEngine } from './engine';

// Pictures load at once: the photo an element naming its file, each preview a canvas; the
// engine is a stand-in.
const loaded = new Map<string, HTMLImageElement[]>();
function picture(path: string): HTMLImageElement {
  const img = document.createElement('img');
  img.src = `quorv-file://localhost${path}`;
  loaded.set(path, [...(loaded.get(path) ?? []), img]);
  return img;
}
const previews: HTMLCanvasElement[] = [];
// A test may hold back the next preview's arrival.
let holdNext = Promise.resolve();
vi.mock('../../canvas', async (actual) => ({
  ...(await actual<typeof import('../../canvas')>()),
  canvasOfSamples: ({ width, height }: { width: number; height: number }) => {
    const c = Object.assign(document.createElement('canvas'), { width, height });
    previews.push(c);
    return c;
  },
}));
vi.mock('../../bridge', async (actual) => ({
  ...(await actual<typeof import('../../bridge')>()),
  loadRecentPicture: async (path: string) => {
    if (path.includes('missing')) throw `无法读取文件 ${path}: 404 Not Found`;
    await holdNext;
    holdNext = Promise.resolve();
    return { width: 40, height: 30, data: new Uint8ClampedArray(40 * 30 * 4) };
  },
  loadFittedImage: async (path: string) => ({ image: picture(path), size: { width: 40, height: 30 } }),
}));
let destroyed = 0;
vi.mock('./engine', () => ({
  createPreviewEngine: (): Partial<PreviewEngine> => {
    return {
      destroy: () => void destroyed++,
      getNaturalSize: () => ({ width: 40, height: 30 }),
      getDocumentSize: () => ({ width: 40, height: 30 }),
      setDocumentSize: () => {},
      setMaintainAspectRatio: () => {},
      clearBackground: () => {},
      setBackgroundCheckerboard: () => {},
      setBackgroundOpacity: () => {},
      setBackgroundSolidColor: () => {},
      getExportPngDataUrl: () => '',
    };
  },
}));

const { PreviewCanvas } = await import('./PreviewCanvas');
const { useAppStore } = await import('../../store/appStore');
const { DEFAULT_SETTINGS } = await import('../../store/settings');
const { flush } = await import('../../test/fakeShell');

afterEach(() => {
  vi.restoreAllMocks();
  loaded.clear();
  previews.length = 0;
  destroyed = 0;
});

const task = {
  id: 't1',
  fileName: 'cat.jpg',
  filePath: '/in/cat.jpg',
  status: 'completed' as const,
  progress: 100,
  settings: { ...DEFAULT_SETTINGS },
};
const result = {
  outputPath: '/out/cat_matting.jpg',
  width: 40,
  height: 30,
  format: 'jpg',
  fileSize: 10,
  previewPath: '/out/cat_preview.png',
  hasMask: true,
};

const hosts = (container: HTMLElement) => [...container.querySelectorAll<HTMLDivElement>('[data-testid=preview-view] > div')];

describe('PreviewCanvas between runs', () => {
  // Each run's view decodes its own preview; left to collection, the decoded pictures of
  // replaced views pile up in the page between collections. The replaced view stays on screen
  // until the next one is built, and is torn down then.
  it("keeps a replaced view until the next is built, then lets it and its preview go; keeps the photo", async () => {
    let answer: () => void = () => {};
    const { container, rerender, unmount } = render(<PreviewCanvas task={{ ...task, result }} />);
    await flush(10);
    holdNext = new Promise<void>((resolve) => (answer = resolve));
    rerender(<PreviewCanvas task={{ ...task, result: { ...result } }} />);
    await flush(10);
    // The next preview is on its way: the replaced view is still there.
    expect(destroyed).toBe(0);
    expect(hosts(container)).toHaveLength(1);
    expect(useAppStore.getState().exportFn).toBeNull();

    answer();
    await flush(10);
    const [first, second] = previews;
    const [photo] = loaded.get('/in/cat.jpg') ?? [];
    expect(destroyed).toBe(1);
    expect(hosts(container)).toHaveLength(1);
    // A released canvas gives its pixels back: it has no size left.
    expect(first.width).toBe(0);
    expect(second.width).toBe(40);
    expect(photo.getAttribute('src')).toBe('quorv-file://localhost/in/cat.jpg');
    expect(useAppStore.getState().exportFn).not.toBeNull();

    unmount();
    expect(destroyed).toBe(2);
    expect(second.width).toBe(0);
    expect(useAppStore.getState().exportFn).toBeNull();
  });

  it('shows no view rather than the replaced one when the next fails to load', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { container, rerender } = render(<PreviewCanvas task={{ ...task, result }} />);
    await flush(10);
    rerender(<PreviewCanvas task={{ ...task, result: { ...result, previewPath: '/out/missing.png' } }} />);
    await flush(10);
    expect(destroyed).toBe(1);
    expect(hosts(container)).toEqual([]);
    expect(useAppStore.getState().exportFn).toBeNull();
  });

  it('tears the view down when no task is shown', async () => {
    const { rerender } = render(<PreviewCanvas task={{ ...task, result }} />);
    await flush(10);
    rerender(<PreviewCanvas task={undefined} />);
    expect(destroyed).toBe(1);
  });

  it('lets a preview go that arrives after its view was replaced', async () => {
    const { rerender } = render(<PreviewCanvas task={{ ...task, result }} />);
    rerender(<PreviewCanvas task={{ ...task, result: undefined, status: 'processing' }} />);
    await flush(10);
    const [late] = previews;
    expect(late.width).toBe(0);
    expect(loaded.get('/in/cat.jpg')?.[0].hasAttribute('src')).toBe(true);
  });
});
