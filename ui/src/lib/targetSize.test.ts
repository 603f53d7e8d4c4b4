import { describe, expect, it } from 'vitest';
import { isValidTargetSize, largestFitting, MAX_TARGET_PIXELS } from './targetSize';

describe('isValidTargetSize', () => {
  it.each([
    ['a template size', 295, 413, true],
    ['one pixel', 1, 1, true],
    ['10000 x 20000, derived through the lock', 10000, 20000, true],
    ['16384 x 16384, the largest square a run accepts', 16384, 16384, true],
    ['one pixel more than a run accepts', 16384, 16385, false],
    ['2^28 x 1', MAX_TARGET_PIXELS, 1, true],
    ['1 x (2^28 + 1)', 1, MAX_TARGET_PIXELS + 1, false],
    ['1000000000 x 1000000000', 1e9, 1e9, false],
    ['the largest safe integer beside a small side', Number.MAX_SAFE_INTEGER, 600, false],
    ['a side beyond 32 bits', 2 ** 32, 1, false],
    ['a product beyond the doubles', 1e200, 1e200, false],
    ['zero', 0, 600, false],
    ['negative', 800, -600, false],
    ['a fraction', 800, 600.5, false],
    ['not a number', Number.NaN, 600, false],
    ['infinite', Number.POSITIVE_INFINITY, 1, false],
    ['a number as text', '800', 600, false],
    ['absent', undefined, 600, false],
    ['null', 800, null, false],
  ])('%s: %s x %s is %s', (_name, width, height, valid) => {
    expect(isValidTargetSize(width, height)).toBe(valid);
  });
});

describe('largestFitting', () => {
  it.each([
    ['the wanted value fits', 10000, (n: number) => n <= 20000, 10000],
    ['lowered to the last that fits', 10000, (n: number) => n <= 163, 163],
    ['the boundary itself', 2, (n: number) => n <= 1, 1],
    ['nothing fits: 1', 500, () => false, 1],
    ['a square at the pixel limit', 20000, (n: number) => isValidTargetSize(n, n), 16384],
  ])('%s', (_name, wanted, fits, want) => {
    expect(largestFitting(wanted, fits)).toBe(want);
  });
});
