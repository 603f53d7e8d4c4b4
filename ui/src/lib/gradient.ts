// The gradient background as the settings panel stores it: two colour stops and end points
// as fractions of the document (y downwards); the angle runs clockwise from straight up.

export interface ColorStop {
  offset: number;
  color: string;
}

/** The stored gradient record (the bridge's GradientSpec has this shape). */
export interface GradientSpec {
  type: 'linear';
  colorStops: ColorStop[];
  x1?: number;
  y1?: number;
  x2?: number;
  y2?: number;
}

export const DEFAULT_START_COLOR = '#000000';
export const DEFAULT_END_COLOR = '#ffffff';
const DEFAULT_STOPS: readonly ColorStop[] = [
  { offset: 0, color: DEFAULT_START_COLOR },
  { offset: 1, color: DEFAULT_END_COLOR },
];
/** Left to right (90 degrees): where a colour chosen before any angle puts the gradient. */
const DEFAULT_POINTS = { x1: 0, y1: 0, x2: 1, y2: 0 };

export interface GradientPoints {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export function angleToGradientPoints(degrees: number): GradientPoints {
  const a = (degrees * Math.PI) / 180;
  const s = 0.5 * Math.sin(a);
  const c = 0.5 * Math.cos(a);
  return { x1: 0.5 - s, y1: 0.5 + c, x2: 0.5 + s, y2: 0.5 - c };
}

/** Angle in degrees (0..360) of the vector from start to end, from straight up, clockwise. */
export function gradientPointsToAngle(p: GradientPoints): number {
  const deg = (Math.atan2(p.x2 - p.x1, -(p.y2 - p.y1)) * 180) / Math.PI;
  return deg < 0 ? deg + 360 : deg;
}

function storedPoints(g: GradientSpec | undefined): GradientPoints | undefined {
  if (!g || g.x1 === undefined || g.y1 === undefined || g.x2 === undefined || g.y2 === undefined) {
    return undefined;
  }
  return { x1: g.x1, y1: g.y1, x2: g.x2, y2: g.y2 };
}

/** The whole angle the dial shows: from the stored end points, 0 without them. */
export function shownAngle(g: GradientSpec | undefined): number {
  const p = storedPoints(g);
  return p ? Math.round(gradientPointsToAngle(p)) : 0;
}

/** The two colours shown by the pickers. */
export function stopColors(g: GradientSpec | undefined): [string, string] {
  return [g?.colorStops[0]?.color ?? DEFAULT_START_COLOR, g?.colorStops[1]?.color ?? DEFAULT_END_COLOR];
}

export function gradientWithAngle(g: GradientSpec | undefined, degrees: number): GradientSpec {
  const colorStops = g && g.colorStops.length > 0 ? g.colorStops : [...DEFAULT_STOPS];
  return { type: 'linear', colorStops, ...angleToGradientPoints(degrees) };
}

/** Replaces the start (index 0) or end (index 1) colour; the other stop and the points stay. */
export function gradientWithColor(g: GradientSpec | undefined, index: 0 | 1, color: string): GradientSpec {
  const stops: ColorStop[] = [
    g?.colorStops[0] ?? DEFAULT_STOPS[0],
    g?.colorStops[1] ?? DEFAULT_STOPS[1],
  ];
  stops[index] = { offset: index, color };
  return { type: 'linear', colorStops: stops, ...(storedPoints(g) ?? DEFAULT_POINTS) };
}
