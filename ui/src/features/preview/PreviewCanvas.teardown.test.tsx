// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PreviewEngine } from './engine';

// Pictures load at once, each an element naming its file; the engine is a stand-in.
const loaded = new Map<string, HTMLImageElement[]>();
function picture(path: string): HTMLImageElement {
  const img = document.createElement('img');
  img.src = `quorv-file://localhost${path}`;
  loaded.set(path, [...(loaded.get(path) ?? []), img]);
  return img;
}
vi.mock('../../bridge', async (actual) => ({
  ...(await actual<typeof import('../../bridge')>()),
  loadLocalImage: async (path: string) => picture(path),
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
  loaded.clear();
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

describe('PreviewCanvas between runs', () => {
  // Each run's view decodes its own preview; left to collection, the decoded pictures of
  // replaced views pile up in the page between collections.
  it("lets a replaced result's preview go and keeps the photo for the next view", async () => {
    const { rerender, unmount } = render(<PreviewCanvas task={{ ...task, result }} />);
    await flush(10);
    rerender(<PreviewCanvas task={{ ...task, result: { ...result } }} />);
    await flush(10);

    const [first, second] = loaded.get('/out/cat_preview.png') ?? [];
    const [photo] = loaded.get('/in/cat.jpg') ?? [];
    expect(destroyed).toBe(1);
    expect(first.hasAttribute('src')).toBe(false);
    expect(second.getAttribute('src')).toBe('quorv-file://localhost/out/cat_preview.png');
    expect(photo.getAttribute('src')).toBe('quorv-file://localhost/in/cat.jpg');
    expect(useAppStore.getState().exportFn).not.toBeNull();

    unmount();
    expect(second.hasAttribute('src')).toBe(false);
    expect(useAppStore.getState().exportFn).toBeNull();
  });

  it('lets a preview go that arrives after its view was replaced', async () => {
    const { rerender } = render(<PreviewCanvas task={{ ...task, result }} />);
    rerender(<PreviewCanvas task={{ ...task, result: undefined, status: 'processing' }} />);
    await flush(10);
    const [late] = loaded.get('/out/cat_preview.png') ?? [];
    expect(late.hasAttribute('src')).toBe(false);
    expect(loaded.get('/in/cat.jpg')?.[0].hasAttribute('src')).toBe(true);
  });
});
