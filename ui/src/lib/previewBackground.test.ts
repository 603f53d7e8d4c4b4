import { describe, expect, it } from 'vitest';
import {
  checkerTilePixels,
  colorAlpha,
  flattenOntoWhite,
  gradientInDocument,
  gridVisible,
  maskAlpha,
  opacityOfPercent,
  type BackgroundKind,
} from './previewBackground';

describe('colorAlpha', () => {
  it.each([
    ['#ffffff', 1],
    ['#fff', 1],
    ['#ff000080', 128 / 255],
    ['  #FF000000 ', 0],
    ['ff0000ff', 1],
    ['rgba(0, 0, 0, 0.5)', 0.5],
    ['RGBA(1,2,3,2)', 1],
    ['rgba(1,2,3,-1)', 0],
    ['rgba(1,2,3,abc)', 1],
    ['rgb(1,2,3)', 1],
    ['red', 1],
    ['#12', 1],
    ['', 1],
  ])('%j has alpha %f', (color, want) => {
    expect(colorAlpha(color)).toBeCloseTo(want, 10);
  });
});

describe('transparency grid visibility', () => {
  it.each<[BackgroundKind, number, boolean]>([
    ['none', 1, true],
    ['solidTranslucent', 1, true],
    ['checkerboard', 1, true],
    ['solidOpaque', 1, false],
    ['solidOpaque', 0.5, true],
    ['image', 1, false],
    ['image', 0.4, true],
    ['gradient', 1, false],
    ['gradient', 0.99998, true],
    ['gradient', 0.999995, false],
  ])('%s at opacity %f: %s', (kind, k, shown) => {
    expect(gridVisible(kind, k)).toBe(shown);
  });

  it.each([
    [50, 0.5],
    [150, 1],
    [-5, 0],
  ])('opacity %d %% is %f', (pct, k) => expect(opacityOfPercent(pct)).toBe(k));
});

describe('checker tile', () => {
  const px = checkerTilePixels();
  const at = (x: number, y: number) => Array.from(px.slice((y * 20 + x) * 4, (y * 20 + x) * 4 + 4));
  it.each([
    [0, 0, 0xd4],
    [9, 9, 0xd4],
    [10, 0, 0xf0],
    [0, 10, 0xf0],
    [10, 10, 0xd4],
    [19, 19, 0xd4],
    [19, 0, 0xf0],
  ])('pixel (%d, %d) is grey %d', (x, y, v) => expect(at(x, y)).toEqual([v, v, v, 255]));
});

describe('mask alpha and flattening onto white', () => {
  it.each([
    [255, 255, 255, 255],
    [0, 0, 0, 0],
    [255, 0, 0, 85],
    [128, 128, 128, 128],
  ])('mask (%d, %d, %d) gives alpha %d', (r, g, b, a) => expect(maskAlpha(r, g, b)).toBe(a));

  it.each([
    [[0, 0, 0, 128], [127, 127, 127, 255]],
    [[0, 0, 0, 0], [255, 255, 255, 255]],
    [[10, 20, 30, 255], [10, 20, 30, 255]],
    [[200, 100, 0, 51], [244, 224, 204, 255]],
  ])('%j becomes %j', (pixel, want) => {
    const px = new Uint8ClampedArray([...pixel, ...pixel]);
    flattenOntoWhite(px);
    expect(Array.from(px)).toEqual([...want, ...want]);
  });
});

describe('gradient end points in the document', () => {
  const stops = [
    { offset: 0, color: '#ff0000' },
    { offset: 1, color: '#0000ff' },
  ];
  it('multiplies the fractions by the document size; a missing coordinate is 0', () => {
    expect(gradientInDocument({ colorStops: stops, x1: 0.25, x2: 1, y2: 0.5 }, 400, 200)).toEqual({
      x1: 100,
      y1: 0,
      x2: 400,
      y2: 100,
      colorStops: stops,
    });
  });
  it('needs two stops', () => {
    expect(gradientInDocument({ colorStops: stops.slice(0, 1), x2: 1 }, 400, 200)).toBeNull();
  });
});
