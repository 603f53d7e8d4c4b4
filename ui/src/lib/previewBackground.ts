// Background rules of the preview: colour alpha, when the transparency grid shows, the
// checker tile, mask alpha and flattening onto white.

export type BackgroundKind =
  | 'none'
  | 'solidOpaque'
  | 'solidTranslucent'
  | 'checkerboard'
  | 'image'
  | 'gradient';

/** Opacity below which a colour or a background counts as translucent. */
export const OPAQUE_EPSILON = 1e-5;

function clamp01(v: number): number {
  return Math.min(1, Math.max(0, v));
}

/** The alpha (0..1) of a CSS colour text: rgba() gives its fourth number, #rrggbbaa
 * its last byte; everything else counts as opaque. */
export function colorAlpha(color: string): number {
  const text = color.trim().toLowerCase();
  const fn = /^rgba?\((.*)\)$/.exec(text);
  if (fn) {
    if (!text.startsWith('rgba')) return 1;
    const parts = fn[1].split(',').map((p) => p.trim());
    if (parts.length !== 4) return 1;
    const a = Number(parts[3]);
    return Number.isFinite(a) ? clamp01(a) : 1;
  }
  let hex = text.startsWith('#') ? text.slice(1) : text;
  if (/^[0-9a-f]{3}$/.test(hex)) hex = [...hex].map((c) => c + c).join('');
  if (/^[0-9a-f]{8}$/.test(hex)) return clamp01(parseInt(hex.slice(6, 8), 16) / 255);
  return 1;
}

/** The background opacity (0..1) of a percentage. */
export function opacityOfPercent(percent: number): number {
  return clamp01(percent / 100);
}

/** Whether the transparency grid shows under a background of `kind` at opacity `k`. */
export function gridVisible(kind: BackgroundKind, k: number): boolean {
  if (kind === 'none' || kind === 'solidTranslucent' || kind === 'checkerboard') return true;
  return k < 0.99999;
}

/** The checker of the view's transparency grid and of a checkerboard export: cells of
 * CHECKER_CELL pixels (screen pixels in the view, document pixels in the export), light with
 * dark cells on the diagonal. The backend flattens JPEG output onto a checker of its own. */
export const CHECKER_CELL = 10;
export const CHECKER_TILE_SIZE = 2 * CHECKER_CELL;
export const CHECKER_LIGHT_GREY = 0xf0;
export const CHECKER_DARK_GREY = 0xd4;

/** The RGBA pixels of one checker tile: light, with dark cells at the top left and the
 * bottom right. */
export function checkerTilePixels(): Uint8ClampedArray {
  const n = CHECKER_TILE_SIZE;
  const out = new Uint8ClampedArray(n * n * 4);
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const dark = x < CHECKER_CELL === y < CHECKER_CELL;
      const v = dark ? CHECKER_DARK_GREY : CHECKER_LIGHT_GREY;
      const i = (y * n + x) * 4;
      out[i] = v;
      out[i + 1] = v;
      out[i + 2] = v;
      out[i + 3] = 255;
    }
  }
  return out;
}

/** The alpha a mask pixel gives: the mean of its colour channels; its own alpha is ignored. */
export function maskAlpha(r: number, g: number, b: number): number {
  return Math.round(((r + g + b) / 765) * 255);
}

/** Flattens RGBA pixels onto white in place: v·a/255 + 255·(1 − a/255), alpha 255. */
export function flattenOntoWhite(px: Uint8ClampedArray): void {
  for (let i = 0; i < px.length; i += 4) {
    const a = px[i + 3];
    if (a === 255) continue;
    const f = a / 255;
    for (let c = 0; c < 3; c++) px[i + c] = Math.round(px[i + c] * f + 255 * (1 - f));
    px[i + 3] = 255;
  }
}

export interface GradientStop {
  offset: number;
  color: string;
}

export interface LinearGradientPixels {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  colorStops: GradientStop[];
}

/** A gradient whose end points are fractions of the document, in document pixels; null with
 * fewer than two stops. A missing coordinate counts as 0. */
export function gradientInDocument(
  g: { colorStops: GradientStop[]; x1?: number; y1?: number; x2?: number; y2?: number },
  docW: number,
  docH: number,
): LinearGradientPixels | null {
  if (g.colorStops.length < 2) return null;
  return {
    x1: (g.x1 ?? 0) * docW,
    y1: (g.y1 ?? 0) * docH,
    x2: (g.x2 ?? 0) * docW,
    y2: (g.y2 ?? 0) * docH,
    colorStops: g.colorStops,
  };
}
