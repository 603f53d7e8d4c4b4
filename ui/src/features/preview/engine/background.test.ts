import { describe, expect, it } from 'vitest';
import {
  checkerboard,
  coverImage,
  linearGradient,
  NO_BACKGROUND,
  solidColor,
  withOpacity,
  type Background,
} from './background';

const image = { naturalWidth: 4, naturalHeight: 3 } as HTMLImageElement;
const stops = [
  { offset: 0, color: '#ff0000' },
  { offset: 1, color: '#0000ff' },
];
const halfRed: Background = { ...NO_BACKGROUND, kind: 'solidOpaque', color: '#ff0000', opacity: 0.5 };

describe('background operations', () => {
  it.each<[string, Background, Partial<Background>]>([
    ['checkerboard resets the opacity', checkerboard(halfRed), { kind: 'checkerboard', opacity: 1 }],
    ['a colour keeps the opacity', solidColor(halfRed, '#00ff00'), { kind: 'solidOpaque', opacity: 0.5 }],
    ['a colour with alpha is translucent', solidColor(NO_BACKGROUND, '#00ff0080'), { kind: 'solidTranslucent' }],
    ['an image keeps the opacity', coverImage(halfRed, image), { kind: 'image', opacity: 0.5, image }],
    ['a gradient resets the opacity', linearGradient(halfRed, { x1: 0, y1: 0, x2: 9, y2: 0, colorStops: stops })!, { kind: 'gradient', opacity: 1, image: null }],
    ['opacity is a clamped percentage', withOpacity(halfRed, 140), { kind: 'solidOpaque', opacity: 1 }],
  ])('%s', (_what, got, want) => {
    expect(got).toMatchObject(want);
  });

  it('keeps the background for a gradient of fewer than two stops', () => {
    expect(linearGradient(halfRed, { x1: 0, y1: 0, x2: 1, y2: 1, colorStops: stops.slice(1) })).toBeNull();
  });
});
