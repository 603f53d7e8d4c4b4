// One zoomable view of one picture on a Konva stage: a document of the output size, the
// picture laid out in it over a background, a compare picture, zoom and pan, and the
// composite at the document size as a data URL.
import Konva from 'konva';
import {
  checkerTilePixels,
  CHECKER_TILE_SIZE,
  colorAlpha,
  flattenOntoWhite,
  gridVisible,
  maskAlpha,
  opacityOfPercent,
  OPAQUE_EPSILON,
  type BackgroundKind,
  type LinearGradientPixels,
} from '../../../lib/previewBackground';
import {
  centredOffset,
  clampZoom,
  containRect,
  coverRect,
  fitScale,
  pictureRect,
  pinchZoom,
  wheelZoom,
  zoomAbout,
  type Point,
  type Size,
} from '../../../lib/viewport';

/** A picture that can stand in for the view's own in the composite: the full-size result. */
export type ExportPicture = HTMLImageElement | HTMLCanvasElement;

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
  getExportPngDataUrl(mimeType?: string, quality?: number, picture?: ExportPicture): string;
  updateMask(mask: HTMLImageElement): void;
  destroy(): void;
}

function newCanvas(width: number, height: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  // A 0-sized canvas cannot be drawn from; a picture that failed to load stays empty anyway.
  c.width = Math.max(1, width);
  c.height = Math.max(1, height);
  return c;
}

/** The 20 x 20 checker tile as a canvas. */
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
export function applyMaskToImage(image: HTMLImageElement, mask: HTMLImageElement, invert = false): HTMLCanvasElement {
  const w = image.naturalWidth;
  const h = image.naturalHeight;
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
  alphaCanvas.width = 0;
  alphaCanvas.height = 0;
  return out;
}

function pictureSizeOf(p: ExportPicture): [number, number] {
  return p instanceof HTMLImageElement ? [p.naturalWidth, p.naturalHeight] : [p.width, p.height];
}

function gradientStops(g: LinearGradientPixels): (number | string)[] {
  return g.colorStops.flatMap((s) => [s.offset, s.color]);
}

function positiveOr(v: number | undefined, fallback: number): number {
  return v !== undefined && v > 0 ? v : fallback;
}

export function createPreviewEngine(
  container: HTMLDivElement,
  width: number,
  height: number,
  source: HTMLImageElement,
  options: PreviewEngineOptions = {},
): PreviewEngine {
  const srcW = source.naturalWidth;
  const srcH = source.naturalHeight;
  // What the picture stands for in document pixels; the view draws the source scaled to it.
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
  let kind: BackgroundKind = 'none';
  let opacity = 1;
  let color = '#ffffff';
  let gradient: LinearGradientPixels | null = null;
  let bgImage: HTMLImageElement | null = null;
  let comparing = false;
  // Each background call takes a new number; a late image load with an old one is dropped.
  let bgRequest = 0;
  let destroyed = false;

  let masked = newCanvas(srcW, srcH);
  masked.getContext('2d')?.drawImage(source, 0, 0);

  const tile = makeCheckerTile();
  const stage = new Konva.Stage({ container, width, height });
  // Pointer input is handled on the container, so the layer keeps no hit canvas to redraw.
  const layer = new Konva.Layer({ listening: false });
  stage.add(layer);
  const grid = new Konva.Rect({
    name: 'transparencyGrid',
    fillPatternImage: tile as unknown as HTMLImageElement,
    fillPatternRepeat: 'repeat',
    listening: false,
  });
  const world = new Konva.Group({ name: 'world' });
  const artboard = new Konva.Group({ name: 'artboard' });
  const bgUnder = new Konva.Group({ name: 'bgUnder', listening: false });
  const mainGroup = new Konva.Group({ name: 'mainGroup' });
  const picture = new Konva.Image({ image: masked, listening: false });
  const compareNode = new Konva.Image({
    image: compare ?? undefined,
    visible: false,
    listening: false,
  });
  mainGroup.add(picture);
  artboard.add(bgUnder, mainGroup, compareNode);
  world.add(artboard);
  layer.add(grid, world);

  const redraw = () => layer.batchDraw();

  function layout() {
    artboard.clip({ x: 0, y: 0, width: doc.width, height: doc.height });
    const r = pictureRect(doc, pictureSize, keepAspect);
    picture.position({ x: r.x, y: r.y });
    picture.size({ width: r.width, height: r.height });
    if (compare) {
      const c = containRect(doc, { width: compare.naturalWidth, height: compare.naturalHeight });
      compareNode.position({ x: c.x, y: c.y });
      compareNode.size({ width: c.width, height: c.height });
    }
    const showCompare = comparing && compare !== null;
    mainGroup.visible(!showCompare);
    compareNode.visible(showCompare);
  }

  function placeGrid() {
    grid.setAttrs({
      x: pan.x,
      y: pan.y,
      width: Math.max(1, doc.width * zoom),
      height: Math.max(1, doc.height * zoom),
      visible: gridVisible(kind, opacity),
    });
  }

  function viewportChanged() {
    world.setAttrs({ x: pan.x, y: pan.y, scaleX: zoom, scaleY: zoom });
    placeGrid();
    redraw();
    options.onViewportChange?.(zoom, fitScale(view, doc));
  }

  function centre() {
    pan = centredOffset(view, doc, zoom);
    viewportChanged();
  }

  function backgroundChanged() {
    bgUnder.opacity(opacity);
    placeGrid();
    redraw();
  }

  function replaceShapes(...shapes: Konva.Shape[]) {
    bgUnder.destroyChildren();
    for (const s of shapes) {
      s.listening(false);
      bgUnder.add(s);
    }
  }

  function coverShape(img: HTMLImageElement): Konva.Image {
    const r = coverRect(doc, { width: img.naturalWidth, height: img.naturalHeight });
    return new Konva.Image({ image: img, ...r });
  }

  function gradientShape(g: LinearGradientPixels): Konva.Rect {
    return new Konva.Rect({
      x: 0,
      y: 0,
      width: doc.width,
      height: doc.height,
      fillLinearGradientStartPoint: { x: g.x1, y: g.y1 },
      fillLinearGradientEndPoint: { x: g.x2, y: g.y2 },
      fillLinearGradientColorStops: gradientStops(g),
    });
  }

  // Background shapes span the document; a new size rebuilds them from the stored state.
  function rebuildShapes() {
    if (kind === 'solidOpaque' || kind === 'solidTranslucent') {
      replaceShapes(new Konva.Rect({ x: 0, y: 0, width: doc.width, height: doc.height, fill: color }));
    } else if (kind === 'gradient' && gradient) {
      replaceShapes(gradientShape(gradient));
    } else if (kind === 'image' && bgImage) {
      replaceShapes(coverShape(bgImage));
    } else {
      replaceShapes();
    }
  }

  // --- pointer: pan with the middle button, a pen or the primary touch; wheel; pinch -------

  let panPointer: number | null = null;
  let panLast: Point = { x: 0, y: 0 };

  function viewPoint(clientX: number, clientY: number): Point {
    const box = container.getBoundingClientRect();
    return { x: clientX - box.left, y: clientY - box.top };
  }

  function onPointerDown(e: PointerEvent) {
    const pans =
      (e.pointerType === 'mouse' && e.button === 1) ||
      e.pointerType === 'pen' ||
      (e.pointerType === 'touch' && e.isPrimary);
    if (!pans || panPointer !== null) return;
    e.preventDefault();
    panPointer = e.pointerId;
    panLast = { x: e.clientX, y: e.clientY };
    try {
      container.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; its moves still arrive here.
    }
  }

  function onPointerMove(e: PointerEvent) {
    if (e.pointerId !== panPointer) return;
    e.preventDefault();
    pan = { x: pan.x + e.clientX - panLast.x, y: pan.y + e.clientY - panLast.y };
    panLast = { x: e.clientX, y: e.clientY };
    viewportChanged();
  }

  function endPan() {
    if (panPointer === null) return;
    const id = panPointer;
    panPointer = null;
    try {
      if (container.hasPointerCapture(id)) container.releasePointerCapture(id);
    } catch {
      // Released already.
    }
  }

  function onPointerUp(e: PointerEvent) {
    if (e.pointerId === panPointer) endPan();
  }

  // The middle button's own action (auto-scroll, paste) must not start over the view.
  function onMouseDown(e: MouseEvent) {
    if (e.button === 1) e.preventDefault();
  }

  function zoomAt(at: Point, z: number) {
    const next = zoomAbout({ zoom, x: pan.x, y: pan.y }, at, z);
    zoom = next.zoom;
    pan = { x: next.x, y: next.y };
    viewportChanged();
  }

  function onWheel(e: WheelEvent) {
    e.preventDefault();
    zoomAt(viewPoint(e.clientX, e.clientY), wheelZoom(zoom, e.deltaY));
  }

  let pinch: { distance: number; zoom: number; mid: Point } | null = null;

  function touchDistance(t: TouchList): number {
    return Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY);
  }

  function onTouchStart(e: TouchEvent) {
    if (e.touches.length === 2) {
      const [a, b] = [e.touches[0], e.touches[1]];
      pinch = {
        distance: touchDistance(e.touches),
        zoom,
        mid: viewPoint((a.clientX + b.clientX) / 2, (a.clientY + b.clientY) / 2),
      };
    }
  }

  function onTouchMove(e: TouchEvent) {
    if (!pinch || e.touches.length !== 2 || !(pinch.distance > 0)) return;
    e.preventDefault();
    const z = pinchZoom(pinch.zoom, pinch.distance, touchDistance(e.touches));
    if (z !== null) zoomAt(pinch.mid, z);
  }

  function onTouchEnd(e: TouchEvent) {
    if (e.touches.length < 2) pinch = null;
  }

  const listeners: [string, EventListener, AddEventListenerOptions][] = [
    ['pointerdown', onPointerDown as EventListener, { capture: true }],
    ['pointermove', onPointerMove as EventListener, { capture: true }],
    ['pointerup', onPointerUp as EventListener, { capture: true }],
    ['pointercancel', onPointerUp as EventListener, { capture: true }],
    ['mousedown', onMouseDown as EventListener, { capture: true }],
    ['wheel', onWheel as EventListener, { capture: true, passive: false }],
    ['touchstart', onTouchStart as EventListener, { capture: true, passive: true }],
    ['touchmove', onTouchMove as EventListener, { capture: true, passive: false }],
    ['touchend', onTouchEnd as EventListener, { capture: true, passive: true }],
    ['touchcancel', onTouchEnd as EventListener, { capture: true, passive: true }],
  ];
  for (const [type, fn, opts] of listeners) container.addEventListener(type, fn, opts);

  // --- composite -----------------------------------------------------------------------------

  /** The composite at the document size; `full` (the picture at `pictureSize`) is drawn in
   * place of the view's copy, in the same layout. */
  function getExportPngDataUrl(mimeType = 'image/png', quality?: number, full?: ExportPicture): string {
    const out = document.createElement('canvas');
    out.width = doc.width;
    out.height = doc.height;
    const ctx = out.getContext('2d', { willReadFrequently: true });
    if (!ctx) return '';
    const k = opacity < 1 - OPAQUE_EPSILON ? opacity : 1;
    if (kind === 'checkerboard') {
      const pattern = ctx.createPattern(tile, 'repeat');
      if (pattern) {
        ctx.fillStyle = pattern;
        ctx.fillRect(0, 0, doc.width, doc.height);
      }
    } else if (kind === 'solidOpaque' || kind === 'solidTranslucent') {
      ctx.globalAlpha = k;
      ctx.fillStyle = color;
      ctx.fillRect(0, 0, doc.width, doc.height);
    } else if (kind === 'gradient' && gradient) {
      ctx.globalAlpha = k;
      const g = ctx.createLinearGradient(gradient.x1, gradient.y1, gradient.x2, gradient.y2);
      for (const s of gradient.colorStops) g.addColorStop(s.offset, s.color);
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, doc.width, doc.height);
    } else if (kind === 'image' && bgImage && bgImage.naturalWidth > 0) {
      ctx.globalAlpha = k;
      const r = coverRect(doc, { width: bgImage.naturalWidth, height: bgImage.naturalHeight });
      ctx.drawImage(bgImage, r.x, r.y, r.width, r.height);
    }
    ctx.globalAlpha = 1;
    const r = pictureRect(doc, pictureSize, keepAspect);
    const drawn: CanvasImageSource = full ?? masked;
    const [w, h] = full ? pictureSizeOf(full) : [srcW, srcH];
    if (w > 0 && h > 0 && r.width > 0 && r.height > 0) ctx.drawImage(drawn, 0, 0, w, h, r.x, r.y, r.width, r.height);
    if (mimeType === 'image/jpeg') {
      const px = ctx.getImageData(0, 0, doc.width, doc.height);
      flattenOntoWhite(px.data);
      ctx.putImageData(px, 0, 0);
    }
    const url = out.toDataURL(mimeType, quality);
    // A full-size canvas is large; give its memory back now rather than at collection.
    out.width = 0;
    out.height = 0;
    return url;
  }

  // --- start ---------------------------------------------------------------------------------

  layout();
  zoom = clampZoom(fitScale(view, doc));
  backgroundChanged();
  centre();
  options.onDocumentSizeChange?.({ ...doc });

  return {
    resizeStage(w, h) {
      view = { width: w, height: h };
      stage.size(view);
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
      rebuildShapes();
      backgroundChanged();
      options.onDocumentSizeChange?.({ ...doc });
      centre();
    },
    setMaintainAspectRatio(flag) {
      if (flag === keepAspect) return;
      keepAspect = flag;
      layout();
      redraw();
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
      redraw();
    },
    clearBackground() {
      bgRequest++;
      kind = 'none';
      opacity = 1;
      color = '#ffffff';
      gradient = null;
      bgImage = null;
      replaceShapes();
      backgroundChanged();
    },
    setBackgroundCheckerboard() {
      bgRequest++;
      kind = 'checkerboard';
      opacity = 1;
      gradient = null;
      bgImage = null;
      replaceShapes();
      backgroundChanged();
    },
    setBackgroundOpacity(percent) {
      opacity = opacityOfPercent(percent);
      backgroundChanged();
    },
    setBackgroundSolidColor(c) {
      bgRequest++;
      kind = colorAlpha(c) < 1 - OPAQUE_EPSILON ? 'solidTranslucent' : 'solidOpaque';
      color = c;
      gradient = null;
      bgImage = null;
      rebuildShapes();
      backgroundChanged();
    },
    setBackgroundImageFromUrl(url) {
      const request = ++bgRequest;
      return new Promise<void>((resolve, reject) => {
        const img = new Image();
        img.crossOrigin = 'anonymous';
        img.onload = () => {
          if (request === bgRequest && !destroyed) {
            kind = 'image';
            gradient = null;
            bgImage = img;
            rebuildShapes();
            backgroundChanged();
          }
          resolve();
        };
        img.onerror = () => reject(new Error('Background image load failed'));
        img.src = url;
      });
    },
    setBackgroundLinearGradientPixels(g) {
      if (g.colorStops.length < 2) return;
      bgRequest++;
      kind = 'gradient';
      opacity = 1;
      gradient = { ...g, colorStops: [...g.colorStops] };
      bgImage = null;
      rebuildShapes();
      backgroundChanged();
    },
    getExportPngDataUrl,
    updateMask(mask) {
      masked = applyMaskToImage(source, mask);
      picture.image(masked);
      redraw();
    },
    destroy() {
      destroyed = true;
      endPan();
      pinch = null;
      for (const [type, fn, opts] of listeners) container.removeEventListener(type, fn, opts);
      stage.destroy();
    },
  };
}
