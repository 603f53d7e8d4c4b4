import { describe, expect, it } from 'vitest';
import { resultPlacement, type RunSize } from './resultLayout';

describe('the cut-out inside a written result', () => {
  it.each<[string, [number, number], RunSize, [number, number, number, number]]>([
    ['no target', [4000, 3000], { maintainAspectRatio: true }, [0, 0, 4000, 3000]],
    ['one side only', [4000, 3000], { targetWidth: 500, maintainAspectRatio: true }, [0, 0, 4000, 3000]],
    ['a zero side', [4000, 3000], { targetWidth: 500, targetHeight: 0, maintainAspectRatio: true }, [0, 0, 4000, 3000]],
    ['stretched', [800, 600], { targetWidth: 400, targetHeight: 400, maintainAspectRatio: false }, [0, 0, 400, 400]],
    ['enlarged into a square', [100, 50], { targetWidth: 400, targetHeight: 400, maintainAspectRatio: true }, [0, 100, 400, 200]],
    ['square into a portrait', [1000, 1000], { targetWidth: 295, targetHeight: 413, maintainAspectRatio: true }, [0, 59, 295, 295]],
    ['landscape into a portrait', [3000, 4000], { targetWidth: 295, targetHeight: 413, maintainAspectRatio: true }, [0, 10, 295, 393]],
    ['an odd margin rounds down', [2000, 1500], { targetWidth: 2400, targetHeight: 2401, maintainAspectRatio: true }, [0, 300, 2400, 1800]],
  ])('%s', (_what, [w, h], run, [x, y, width, height]) => {
    expect(resultPlacement({ width: w, height: h }, run)).toEqual({ x, y, width, height });
  });
});
