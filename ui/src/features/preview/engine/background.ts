// The background of one view as a value, and the operations that replace it. Each returns a
// new record; "none", the checkerboard and a gradient reset the opacity, a colour and an
// image keep it.
import {
  colorAlpha,
  OPAQUE_EPSILON,
  opacityOfPercent,
  type BackgroundKind,
  type LinearGradientPixels,
} from '../../../lib/previewBackground';

export interface Background {
  kind: BackgroundKind;
  opacity: number;
  color: string;
  gradient: LinearGradientPixels | null;
  image: HTMLImageElement | null;
}

export const NO_BACKGROUND: Background = {
  kind: 'none',
  opacity: 1,
  color: '#ffffff',
  gradient: null,
  image: null,
};

export function checkerboard(bg: Background): Background {
  return { ...bg, kind: 'checkerboard', opacity: 1, gradient: null, image: null };
}

/** Translucent when the colour's own alpha is below 1. */
export function solidColor(bg: Background, color: string): Background {
  const kind = colorAlpha(color) < 1 - OPAQUE_EPSILON ? 'solidTranslucent' : 'solidOpaque';
  return { ...bg, kind, color, gradient: null, image: null };
}

export function coverImage(bg: Background, image: HTMLImageElement): Background {
  return { ...bg, kind: 'image', gradient: null, image };
}

/** Null with fewer than two stops: the background stays as it was. */
export function linearGradient(bg: Background, g: LinearGradientPixels): Background | null {
  if (g.colorStops.length < 2) return null;
  return { ...bg, kind: 'gradient', opacity: 1, gradient: { ...g, colorStops: [...g.colorStops] }, image: null };
}

export function withOpacity(bg: Background, percent: number): Background {
  return { ...bg, opacity: opacityOfPercent(percent) };
}
