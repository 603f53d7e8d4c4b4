import { describe, expect, it } from 'vitest';
import { dialKeyAngle, pointerAngle, snapAngle } from './dial';

describe('snapAngle', () => {
  it.each([
    [43, 45],
    [47, 45],
    [40, 40],
    [41, 45],
    [49, 45],
    [50, 50],
    [358, 360],
    [2.5, 0],
    [12.25, 12.25],
    [-1, 0],
    [-5, -5],
  ])('%d gives %d', (a, want) => {
    expect(snapAngle(a)).toBe(want);
  });
});

describe('dial keys', () => {
  it.each([
    [0, 'ArrowRight', false, 0],
    [0, 'ArrowUp', false, 0],
    [0, 'ArrowRight', true, 5],
    [0, 'ArrowLeft', true, 355],
    [0, 'ArrowLeft', false, 0],
    [45, 'ArrowRight', false, 45],
    [5, 'ArrowLeft', false, 0],
    [10, 'ArrowDown', false, 9],
    [360, 'ArrowRight', false, 0],
    [355, 'ArrowRight', true, 0],
    [90, 'ArrowRight', true, 95],
  ])('%d with %s (shift %s) gives %d', (angle, key, shift, want) => {
    expect(dialKeyAngle(angle, key, shift)).toBe(want);
  });

  it('other keys are left alone', () => {
    expect(dialKeyAngle(10, 'Enter', false)).toBeNull();
    expect(dialKeyAngle(10, 'PageUp', true)).toBeNull();
  });
});

describe('pointer angle', () => {
  it.each([
    [50, 0, 0],
    [100, 50, 90],
    [50, 100, 180],
    [0, 50, 270],
  ])('(%d, %d) of a 100-unit box is %d degrees', (x, y, want) => {
    expect(pointerAngle(x, y, 100, 100)).toBeCloseTo(want, 10);
  });

  it('the on-screen box is scaled to 100 units', () => {
    expect(pointerAngle(96, 0, 96, 96)).toBeCloseTo(45, 10);
  });
});
