// The export composite: background and picture at the document size, encoded as a data URL
// or read back as samples.
// A pure function of the document size, the background and the picture; it never reads the
// view, so the same picture exports the same whatever the zoom or pan.
import { flattenOntoWhite, OPAQUE_EPSILON } from '../../../lib/previewBackground';
import { coverRect, pictureRect, type Size } from '../../../lib/viewport';
import type { Background } from './background';
import { makeCheckerTile, newCanvas, releaseCanvas, sizeOf, type ExportPicture } from '../../../canvas';

/** The picture of a composite and where it goes: at `size` in the document's layout. */
export interface PlacedPicture {
  image: ExportPicture;
  size: Size;
  keepAspect: boolean;
}

/** The global alpha a background is drawn with: its opacity unless that is all but 1. */
function drawAlpha(opacity: number): number {
  return opacity < 1 - OPAQUE_EPSILON ? opacity : 1;
}

/** The fill of a background drawn as one rectangle; null for "none" and "image". */
function backgroundFill(ctx: CanvasRenderingContext2D, bg: Background): string | CanvasPattern | CanvasGradient | null {
  switch (bg.kind) {
    case 'checkerboard':
      // Cells of 10 document pixels from (0, 0).
      return ctx.createPattern(makeCheckerTile(), 'repeat');
    case 'solidOpaque':
    case 'solidTranslucent':
      return bg.color;
    case 'gradient': {
      if (!bg.gradient) return null;
      const { x1, y1, x2, y2, colorStops } = bg.gradient;
      const fill = ctx.createLinearGradient(x1, y1, x2, y2);
      for (const s of colorStops) fill.addColorStop(s.offset, s.color);
      return fill;
    }
    default:
      return null;
  }
}

/** The background over the whole document, at its opacity (the checkerboard always whole). */
function drawBackground(ctx: CanvasRenderingContext2D, doc: Size, bg: Background): void {
  ctx.globalAlpha = bg.kind === 'checkerboard' ? 1 : drawAlpha(bg.opacity);
  if (bg.kind === 'image') {
    if (bg.image && bg.image.naturalWidth > 0) {
      const r = coverRect(doc, sizeOf(bg.image));
      ctx.drawImage(bg.image, r.x, r.y, r.width, r.height);
    }
  } else {
    const fill = backgroundFill(ctx, bg);
    if (fill !== null) {
      ctx.fillStyle = fill;
      ctx.fillRect(0, 0, doc.width, doc.height);
    }
  }
  ctx.globalAlpha = 1;
}

/** The picture centred at one scale with the aspect kept, else stretched over the document. */
function drawPicture(ctx: CanvasRenderingContext2D, doc: Size, picture: PlacedPicture): void {
  const { width, height } = sizeOf(picture.image);
  const r = pictureRect(doc, picture.size, picture.keepAspect);
  if (width > 0 && height > 0 && r.width > 0 && r.height > 0) {
    ctx.drawImage(picture.image, 0, 0, width, height, r.x, r.y, r.width, r.height);
  }
}

/** JPEG keeps no alpha: every pixel is flattened onto white first. */
function flattenForJpeg(ctx: CanvasRenderingContext2D, doc: Size): void {
  const px = ctx.getImageData(0, 0, doc.width, doc.height);
  flattenOntoWhite(px.data);
  ctx.putImageData(px, 0, 0);
}

/** Background and picture drawn into a new document-sized canvas; null when no drawing context
 * can be had. */
function drawComposite(
  doc: Size,
  background: Background,
  picture: PlacedPicture,
  readBack: boolean,
): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } | null {
  const canvas = newCanvas(doc.width, doc.height);
  const ctx = canvas.getContext('2d', { willReadFrequently: readBack });
  if (!ctx) return null;
  drawBackground(ctx, doc, background);
  drawPicture(ctx, doc, picture);
  return { canvas, ctx };
}

/** The composite as a data URL of `mimeType`; empty when no drawing context can be had. */
export function renderComposite(
  doc: Size,
  background: Background,
  picture: PlacedPicture,
  mimeType = 'image/png',
  quality?: number,
): string {
  const drawn = drawComposite(doc, background, picture, mimeType === 'image/jpeg');
  if (!drawn) return '';
  if (mimeType === 'image/jpeg') flattenForJpeg(drawn.ctx, doc);
  const url = drawn.canvas.toDataURL(mimeType, quality);
  // A full-size canvas is large.
  releaseCanvas(drawn.canvas);
  return url;
}

/** The same composite as its samples (RGBA, not premultiplied), flattened onto white when
 * `forJpeg`; null when no drawing context can be had. The samples are what the data URL's
 * encoder would have been given. */
export function renderCompositePixels(
  doc: Size,
  background: Background,
  picture: PlacedPicture,
  forJpeg: boolean,
): ImageData | null {
  const drawn = drawComposite(doc, background, picture, true);
  if (!drawn) return null;
  const px = drawn.ctx.getImageData(0, 0, doc.width, doc.height);
  releaseCanvas(drawn.canvas);
  if (forJpeg) flattenOntoWhite(px.data);
  return px;
}
