// Which target sizes a run accepts. A run refuses a target whose canvas, at 8 bytes a pixel
// (16-bit RGBA), would pass 2 GiB ("target size ... is too large"), so width x height may be
// at most 2^28 pixels; each side is a whole number of at least 1 (the page never writes 0,
// which a run would take as "no target").

export const MAX_TARGET_PIXELS = 2 ** 28;

/** Whether a run accepts `width` x `height` as its target size. */
export function isValidTargetSize(width: unknown, height: unknown): boolean {
  const side = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 1;
  // Rounding of a large product never brings it down to 2^28, so the comparison is exact.
  return side(width) && side(height) && width * height <= MAX_TARGET_PIXELS;
}

/** The largest n in 1..wanted for which `fits(n)` holds, where `fits` holds up to some point
 * and not beyond it (a side grows, and the other with it or not at all); 1 when none does. */
export function largestFitting(wanted: number, fits: (n: number) => boolean): number {
  if (fits(wanted)) return wanted;
  let lo = 1;
  let hi = wanted;
  if (!fits(lo)) return lo;
  // fits(lo) holds and fits(hi) does not.
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  return lo;
}
