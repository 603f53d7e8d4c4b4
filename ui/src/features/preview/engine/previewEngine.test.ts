// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Scene } from './scene';

// The scene is Konva's part; here it only records the picture it was given and its resizes.
const shown: HTMLCanvasElement[] = [];
const resized: unknown[] = [];
vi.mock('./scene', () => ({
  createScene: (_container: HTMLDivElement, _view: unknown, picture: HTMLCanvasElement): Scene => {
    shown.push(picture);
    return {
      layout: () => {},
      place: () => {},
      setBackground: () => {},
      setPicture: (next) => void shown.push(next),
      resize: (size) => void resized.push(size),
      destroy: () => {},
    };
  },
}));

const { createPreviewEngine } = await import('./previewEngine');

// jsdom draws nothing; the engine only needs a context to copy the picture with.
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => ({ drawImage: () => {} }) as unknown as CanvasRenderingContext2D,
  );
});
afterEach(() => {
  shown.length = 0;
  resized.length = 0;
  vi.restoreAllMocks();
});

function picture(width: number, height: number): HTMLImageElement {
  const img = document.createElement('img');
  Object.defineProperty(img, 'naturalWidth', { value: width });
  Object.defineProperty(img, 'naturalHeight', { value: height });
  return img;
}

describe('the preview engine', () => {
  // A view is made per run; the copy of its picture must not wait for collection.
  it('gives its picture copy back when destroyed, and may be destroyed twice', () => {
    const container = document.createElement('div');
    const engine = createPreviewEngine(container, 800, 600, picture(2000, 1500));
    expect(shown).toHaveLength(1);
    const [copy] = shown;
    expect([copy.width, copy.height]).toEqual([2000, 1500]);

    engine.destroy();
    expect([copy.width, copy.height]).toEqual([0, 0]);
    expect(() => engine.destroy()).not.toThrow();
  });

  // A result's view draws the canvas its owner made for it (no second copy per run); the owner
  // releases it, and the view must not leave it empty while the owner still draws from it.
  it('draws a canvas it is given as it is, and leaves it to its owner', () => {
    const given = document.createElement('canvas');
    given.width = 800;
    given.height = 600;
    const engine = createPreviewEngine(document.createElement('div'), 800, 600, given);
    expect(shown).toHaveLength(1);
    expect(shown[0]).toBe(given);
    engine.destroy();
    expect([given.width, given.height]).toEqual([800, 600]);
  });

  it('stops listening to the pointer when destroyed', () => {
    const container = document.createElement('div');
    const remove = vi.spyOn(container, 'removeEventListener');
    const engine = createPreviewEngine(container, 800, 600, picture(40, 30));
    engine.destroy();
    expect(remove.mock.calls.map(([type]) => type)).toContain('wheel');
  });

  // The view's box is first observed at the size it was made at, in fractions of a pixel: that
  // is no resize (it would draw the new view a second time in its first frame, and refit a
  // zoom the user had chosen).
  it.each([
    { what: 'the same size in fractions of a pixel', to: [800.4, 599.6], refits: false },
    { what: 'a new size', to: [700, 600], refits: true },
  ])('resizing to $what refits: $refits', ({ to, refits }) => {
    const engine = createPreviewEngine(document.createElement('div'), 800, 600, picture(4000, 3000));
    engine.setAbsoluteViewportZoom(engine.getViewportFitScale() * 2);
    const chosen = engine.getViewportScale();
    engine.resizeStage(to[0], to[1]);
    expect(resized).toHaveLength(refits ? 1 : 0);
    expect(engine.getViewportScale() === chosen).toBe(!refits);
    engine.destroy();
  });
});
