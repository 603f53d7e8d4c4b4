// Zoom, pan and layout maths of the preview view: document pixels to screen pixels.

export const MIN_ZOOM = 0.001;
export const MAX_ZOOM = 2;
export const WHEEL_OUT = 0.92;
export const WHEEL_IN = 1.08;

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface Viewport {
  zoom: number;
  x: number;
  y: number;
}

/** A rectangle in document pixels. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

/** The zoom at which the whole document fits the view (not clamped). */
export function fitScale(view: Size, doc: Size): number {
  return Math.min(view.width / Math.max(1, doc.width), view.height / Math.max(1, doc.height));
}

/** Screen position of the document's top-left corner that centres it in the view. */
export function centredOffset(view: Size, doc: Size, zoom: number): Point {
  return { x: (view.width - doc.width * zoom) / 2, y: (view.height - doc.height * zoom) / 2 };
}

/** Zooms to `zoom` (clamped) keeping the document point under `at` where it is. */
export function zoomAbout(vp: Viewport, at: Point, zoom: number): Viewport {
  const z = clampZoom(zoom);
  return {
    zoom: z,
    x: at.x - ((at.x - vp.x) / vp.zoom) * z,
    y: at.y - ((at.y - vp.y) / vp.zoom) * z,
  };
}

/** The zoom after one wheel step: out for a positive vertical delta, in otherwise. */
export function wheelZoom(zoom: number, deltaY: number): number {
  return clampZoom(zoom * (deltaY > 0 ? WHEEL_OUT : WHEEL_IN));
}

/** The zoom of a pinch whose touches went from `startDistance` to `distance` apart; null when
 * either distance gives no ratio. */
export function pinchZoom(startZoom: number, startDistance: number, distance: number): number | null {
  if (!(startDistance > 0) || !(distance > 0)) return null;
  return clampZoom(startZoom * (distance / startDistance));
}

/** A picture of `src` fitted whole and centred into `doc` at one scale. */
export function containRect(doc: Size, src: Size): Rect & { scale: number } {
  const scale = Math.min(doc.width / Math.max(1, src.width), doc.height / Math.max(1, src.height));
  const width = src.width * scale;
  const height = src.height * scale;
  return { scale, x: (doc.width - width) / 2, y: (doc.height - height) / 2, width, height };
}

/** A picture of `src` covering `doc` at one scale, centred (the overflow is clipped). */
export function coverRect(doc: Size, src: Size): Rect {
  const scale = Math.max(doc.width / Math.max(1, src.width), doc.height / Math.max(1, src.height));
  const width = src.width * scale;
  const height = src.height * scale;
  return { x: (doc.width - width) / 2, y: (doc.height - height) / 2, width, height };
}

/** Where the picture goes in the document: centred at one scale with the aspect kept, else
 * stretched over the whole document. */
export function pictureRect(doc: Size, src: Size, keepAspect: boolean): Rect {
  if (keepAspect) {
    const { x, y, width, height } = containRect(doc, src);
    return { x, y, width, height };
  }
  return { x: 0, y: 0, width: doc.width, height: doc.height };
}

/** The next zoom of the zoom bar's buttons. */
export function zoomInStep(zoom: number): number {
  return Math.min(zoom * 1.25, MAX_ZOOM);
}

export function zoomOutStep(zoom: number): number {
  return Math.max(zoom * 0.8, MIN_ZOOM);
}
