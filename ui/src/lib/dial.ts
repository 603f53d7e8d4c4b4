// The direction dial's rules: snapping to multiples of 45 degrees, the pointer's angle and
// the arrow keys.

/** Within 4 degrees of a multiple of 45 the angle becomes that multiple. */
export function snapAngle(a: number): number {
  const r = ((a % 45) + 45) % 45;
  return r <= 4 || r >= 41 ? Math.round(a / 45) * 45 + 0 : a;
}

/** The angle of a point of the drawing (its box `width` x `height` mapped onto 100 units):
 * 0 = up, clockwise, in 0..360. */
export function pointerAngle(x: number, y: number, width: number, height: number): number {
  const dx = (x * 100) / width - 50;
  const dy = 50 - (y * 100) / height;
  const deg = (Math.atan2(dx, dy) * 180) / Math.PI;
  return deg < 0 ? deg + 360 : deg;
}

/** The angle an arrow key reports from `angle`, or null for any other key. */
export function dialKeyAngle(angle: number, key: string, shift: boolean): number | null {
  const step = shift ? 5 : 1;
  let next: number;
  if (key === 'ArrowUp' || key === 'ArrowRight') next = snapAngle(angle + step);
  else if (key === 'ArrowDown' || key === 'ArrowLeft') next = snapAngle(angle - step);
  else return null;
  if (next < 0) next += 360;
  else if (next >= 360) next -= 360;
  return next + 0;
}
