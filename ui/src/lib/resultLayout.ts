// Where the backend put the cut-out in a written result: the rule of its target-size fit, so
// that a picture rebuilt in the page lines up with the file the run wrote.
import type { Rect, Size } from './viewport';

export interface RunSize {
  targetWidth?: number;
  targetHeight?: number;
  maintainAspectRatio: boolean;
}

/** The cut-out of a `source`-sized photograph inside its result: unchanged without a target
 * size, stretched over it with the aspect free, else scaled by min(tw / w, th / h), its sides
 * rounded, at the integer centre. */
export function resultPlacement(source: Size, run: RunSize): Rect {
  const tw = run.targetWidth ?? 0;
  const th = run.targetHeight ?? 0;
  if (!(tw > 0) || !(th > 0)) return { x: 0, y: 0, width: source.width, height: source.height };
  if (!run.maintainAspectRatio) return { x: 0, y: 0, width: tw, height: th };
  const byWidth = tw / source.width;
  const s = Number.isNaN(byWidth) ? th / source.height : Math.min(byWidth, th / source.height);
  const width = Math.round(source.width * s);
  const height = Math.round(s * source.height);
  return { x: Math.floor((tw - width) / 2), y: Math.floor((th - height) / 2), width, height };
}
