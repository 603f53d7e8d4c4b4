// The scrub input's rules: one unit per pixel of drag, typed text read from its start.

export function clampValue(v: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, v));
}

/** The value after dragging from `startX` (at `startValue`) to `x`. */
export function scrubValue(startValue: number, startX: number, x: number, min: number, max: number): number {
  return clampValue(Math.round(startValue + (x - startX)), min, max);
}

/** The typed text as a clamped whole number, or null when it does not begin with one. */
export function typedValue(text: string, min: number, max: number): number | null {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? null : clampValue(n, min, max);
}
