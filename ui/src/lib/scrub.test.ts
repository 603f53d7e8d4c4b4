import { describe, expect, it } from 'vitest';
import { scrubValue, typedValue } from './scrub';

describe('scrub drag', () => {
  it.each([
    ['37 px right from 800', 800, 100, 137, 837],
    ['900 px left from 800', 800, 1000, 100, 1],
    ['far right stops at the maximum', 9990, 0, 50, 10000],
    ['fractional pixels round', 800, 10, 10.6, 801],
  ])('%s', (_name, start, startX, x, want) => {
    expect(scrubValue(start, startX, x, 1, 10000)).toBe(want);
  });
});

describe('typed text', () => {
  it.each([
    ['0', 1],
    ['12345', 10000],
    ['640', 640],
    ['640px', 640],
    ['', null],
    ['a12', null],
    ['-', null],
    ['-20', 1],
  ])('%j gives %j', (text, want) => {
    expect(typedValue(text, 1, 10000)).toBe(want);
  });
});
