// Drawing on off-screen canvases, below the store and the features: the checker tile, the
// mask rule, picture sizes. Used by the preview engine and by the export.
import { checkerTilePixels, CHECKER_TILE_SIZE, maskAlpha } from '../lib/previewBackground';
import type { Size } from '../lib/viewport';

/** A picture the engine can draw: a loaded image or a canvas. */
export type ExportPicture = HTMLImageElement | HTMLCanvasElement;

export function sizeOf(p: ExportPicture): Size {
  return p instanceof HTMLImageElement
    ? { width: p.naturalWidth, height: p.naturalHeight }
    : { width: p.width, height: p.height };
}

export function newCanvas(width: number, height: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  // A 0-sized canvas cannot be drawn from; a picture that failed to load stays empty anyway.
  c.width = Math.max(1, width);
  c.height = Math.max(1, height);
  return c;
}

/** A canvas holding `samples` (RGBA, not premultiplied), as a decoded picture would be drawn.
 * The samples are used up: their memory is given back at once rather than at a collection,
 * since each run's view holds megabytes that would otherwise pile up between collections. */
export function canvasOfSamples(samples: { width: number; height: number; data: Uint8ClampedArray<ArrayBuffer> }): HTMLCanvasElement {
  const c = newCanvas(samples.width, samples.height);
  c.getContext('2d')?.putImageData(new ImageData(samples.data, samples.width, samples.height), 0, 0);
  const buffer = samples.data.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  buffer.transfer?.(0);
  return c;
}

/** Gives a canvas's pixel memory back now rather than at collection. */
export function releaseCanvas(c: HTMLCanvasElement): void {
  c.width = 0;
  c.height = 0;
}

/** Gives a picture's pixel memory back now rather than at collection: a canvas's, or an image
 * element's decoded pixels. */
export function releasePicture(p: ExportPicture): void {
  if (p instanceof HTMLImageElement) p.removeAttribute('src');
  else releaseCanvas(p);
}

/** The checker tile as a canvas. */
export function makeCheckerTile(): HTMLCanvasElement {
  const c = newCanvas(CHECKER_TILE_SIZE, CHECKER_TILE_SIZE);
  const ctx = c.getContext('2d');
  if (ctx) {
    const data = new ImageData(CHECKER_TILE_SIZE, CHECKER_TILE_SIZE);
    data.data.set(checkerTilePixels());
    ctx.putImageData(data, 0, 0);
  }
  return c;
}

/** `image` with its alpha multiplied by the mask's brightness (the mask stretched over it);
 * `invert` takes the mask's complement, as a run in background mode does. */
export function applyMaskToImage(image: ExportPicture, mask: HTMLImageElement, invert = false): HTMLCanvasElement {
  const { width: w, height: h } = sizeOf(image);
  const out = newCanvas(w, h);
  const ctx = out.getContext('2d');
  if (!ctx || w === 0 || h === 0) return out;
  ctx.drawImage(image, 0, 0);
  // One canvas for the mask, turned into white with the mask's alpha in place.
  const alphaCanvas = newCanvas(w, h);
  const actx = alphaCanvas.getContext('2d', { willReadFrequently: true });
  if (!actx) return out;
  if (mask.naturalWidth > 0 && mask.naturalHeight > 0) actx.drawImage(mask, 0, 0, w, h);
  const px = actx.getImageData(0, 0, w, h);
  const a = px.data;
  for (let i = 0; i < a.length; i += 4) {
    const alpha = maskAlpha(a[i], a[i + 1], a[i + 2]);
    a[i] = 255;
    a[i + 1] = 255;
    a[i + 2] = 255;
    a[i + 3] = invert ? 255 - alpha : alpha;
  }
  actx.putImageData(px, 0, 0);
  ctx.globalCompositeOperation = 'destination-in';
  ctx.drawImage(alphaCanvas, 0, 0);
  ctx.globalCompositeOperation = 'source-over';
  releaseCanvas(alphaCanvas);
  return out;
}
