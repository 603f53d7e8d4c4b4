// One zoomable view of one picture: a document of the output size, the picture laid out in it
// over a background, a compare picture, zoom and pan, and the composite at the document size
// as a data URL. The scene draws, the input moves the viewport, the composite exports; this
// file holds the view's state and the operations over it.
import type { LinearGradientPixels } from '../../../lib/previewBackground';
import { centredOffset, clampZoom, fitScale, zoomAbout, type Point, type Size } from '../../../lib/viewport';
import {
  checkerboard,
  coverImage,
  linearGradient,
  NO_BACKGROUND,
  solidColor,
  withOpacity,
  type Background,
} from './background';
import { applyMaskToImage, newCanvas, releaseCanvas, sizeOf, type ExportPicture } from '../../../canvas';
import { renderComposite, renderCompositePixels } from './composite';
import { attachViewportInput } from './input';
import { createScene } from './scene';

export interface PreviewEngineOptions {
  compareHtml?: HTMLImageElement | null;
  /** The size the source picture stands for, when it is a smaller copy of the output (the
   * written preview of a large result); the document defaults to it. */
  pictureSize?: Size | null;
  docSize?: { width?: number; height?: number } | null;
  maintainAspectRatio?: boolean;
  onViewportChange?: (zoom: number, fitScale: number) => void;
  onDocumentSizeChange?: (size: Size) => void;
}

export interface PreviewEngine {
  resizeStage(width: number, height: number): void;
  getNaturalSize(): Size;
  getDocumentSize(): Size;
  setDocumentSize(width: number, height: number): void;
  setMaintainAspectRatio(flag: boolean): void;
  getViewportScale(): number;
  getViewportFitScale(): number;
  setAbsoluteViewportZoom(zoom: number): void;
  setCompareOriginal(flag: boolean): void;
  clearBackground(): void;
  setBackgroundCheckerboard(): void;
  setBackgroundOpacity(percent: number): void;
  setBackgroundSolidColor(color: string): void;
  setBackgroundImageFromUrl(url: string): Promise<void>;
  setBackgroundLinearGradientPixels(g: LinearGradientPixels): void;
  /** `picture`, the full-size result, is drawn in place of the view's smaller copy. */
  getExportPngDataUrl(mimeType?: string, quality?: number, picture?: ExportPicture): string;
  /** The same composite as samples, flattened onto white `forJpeg`; null when it cannot be
   * drawn. */
  getExportPixels(forJpeg: boolean, picture?: ExportPicture): ImageData | null;
  updateMask(mask: HTMLImageElement): void;
  destroy(): void;
}

function positiveOr(v: number | undefined, fallback: number): number {
  return v !== undefined && v > 0 ? v : fallback;
}

/** Loads a background image; only a load that is still the latest request may apply. */
function loadBackgroundImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Background image load failed'));
    img.src = url;
  });
}

function copyOf(picture: ExportPicture, width: number, height: number): HTMLCanvasElement {
  const c = newCanvas(width, height);
  c.getContext('2d')?.drawImage(picture, 0, 0);
  return c;
}

export function createPreviewEngine(
  container: HTMLDivElement,
  width: number,
  height: number,
  source: ExportPicture,
  options: PreviewEngineOptions = {},
): PreviewEngine {
  const { width: srcW, height: srcH } = sizeOf(source);
  const pictureSize: Size = options.pictureSize ?? { width: srcW, height: srcH };
  const compare = options.compareHtml ?? null;

  let view: Size = { width, height };
  let doc: Size = {
    width: Math.max(1, positiveOr(options.docSize?.width, pictureSize.width)),
    height: Math.max(1, positiveOr(options.docSize?.height, pictureSize.height)),
  };
  let keepAspect = options.maintainAspectRatio ?? true;
  let zoom = 1;
  let pan: Point = { x: 0, y: 0 };
  let bg: Background = NO_BACKGROUND;
  let comparing = false;
  // Each background call takes a new number; a late image load with an old one is dropped.
  let bgRequest = 0;
  let destroyed = false;

  // A canvas is drawn as it is (the view's owner gives the view its own); an image element,
  // which other views may share, is copied.
  let masked = source instanceof HTMLCanvasElement ? source : copyOf(source, srcW, srcH);
  const scene = createScene(container, view, masked, compare);

  const layout = () => scene.layout(doc, pictureSize, keepAspect, comparing);

  function viewportChanged() {
    scene.place(pan, zoom, doc, bg);
    options.onViewportChange?.(zoom, fitScale(view, doc));
  }

  function centre() {
    pan = centredOffset(view, doc, zoom);
    viewportChanged();
  }

  function setBackground(next: Background) {
    bg = next;
    scene.setBackground(bg, doc);
    scene.place(pan, zoom, doc, bg);
  }

  /** A background that replaces the current one outright (not a late image load). */
  function replaceBackground(next: Background) {
    bgRequest++;
    setBackground(next);
  }

  const detachInput = attachViewportInput(container, {
    zoom: () => zoom,
    panBy(dx, dy) {
      pan = { x: pan.x + dx, y: pan.y + dy };
      viewportChanged();
    },
    zoomAbout(at, z) {
      const next = zoomAbout({ zoom, x: pan.x, y: pan.y }, at, z);
      zoom = next.zoom;
      pan = { x: next.x, y: next.y };
      viewportChanged();
    },
  });

  layout();
  zoom = clampZoom(fitScale(view, doc));
  setBackground(bg);
  centre();
  options.onDocumentSizeChange?.({ ...doc });

  return {
    resizeStage(w, h) {
      // The first observation of the view's box repeats the size it was made at (in fractions
      // of a pixel); a refit would draw it again in its first frame.
      if (Math.round(w) === Math.round(view.width) && Math.round(h) === Math.round(view.height)) return;
      view = { width: w, height: h };
      scene.resize(view);
      zoom = clampZoom(fitScale(view, doc));
      centre();
    },
    getNaturalSize: () => ({ ...pictureSize }),
    getDocumentSize: () => ({ ...doc }),
    setDocumentSize(w, h) {
      const next = { width: Math.max(1, Math.round(w)), height: Math.max(1, Math.round(h)) };
      if (next.width === doc.width && next.height === doc.height) return;
      doc = next;
      layout();
      setBackground(bg);
      options.onDocumentSizeChange?.({ ...doc });
      centre();
    },
    setMaintainAspectRatio(flag) {
      if (flag === keepAspect) return;
      keepAspect = flag;
      layout();
    },
    getViewportScale: () => zoom,
    getViewportFitScale: () => fitScale(view, doc),
    setAbsoluteViewportZoom(z) {
      if (!(z > 0)) return;
      zoom = clampZoom(z);
      centre();
    },
    setCompareOriginal(flag) {
      comparing = flag;
      layout();
    },
    clearBackground: () => replaceBackground(NO_BACKGROUND),
    setBackgroundCheckerboard: () => replaceBackground(checkerboard(bg)),
    setBackgroundOpacity: (percent) => setBackground(withOpacity(bg, percent)),
    setBackgroundSolidColor: (c) => replaceBackground(solidColor(bg, c)),
    async setBackgroundImageFromUrl(url) {
      const request = ++bgRequest;
      const img = await loadBackgroundImage(url);
      if (request === bgRequest && !destroyed) setBackground(coverImage(bg, img));
    },
    setBackgroundLinearGradientPixels(g) {
      const next = linearGradient(bg, g);
      if (next) replaceBackground(next);
    },
    getExportPngDataUrl(mimeType = 'image/png', quality?: number, picture?: ExportPicture) {
      return renderComposite(doc, bg, { image: picture ?? masked, size: pictureSize, keepAspect }, mimeType, quality);
    },
    getExportPixels(forJpeg: boolean, picture?: ExportPicture) {
      return renderCompositePixels(doc, bg, { image: picture ?? masked, size: pictureSize, keepAspect }, forJpeg);
    },
    updateMask(mask) {
      const old = masked;
      masked = applyMaskToImage(source, mask);
      scene.setPicture(masked);
      if (old !== source) releaseCanvas(old);
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      detachInput();
      scene.destroy();
      // The picture's copy is as large as the picture; a canvas's pixels would otherwise stay
      // until the element is collected, and the page makes a view per run. The source is its
      // owner's to release.
      if (masked !== source) releaseCanvas(masked);
    },
  };
}
