import { describe, expect, it } from 'vitest';
import { angleToGradientPoints, gradientPointsToAngle, gradientWithAngle, gradientWithColor, shownAngle, stopColors } from './gradient';

describe('gradient end points', () => {
  const s = 0.5 * Math.SQRT1_2;
  it.each([
    [0, { x1: 0.5, y1: 1, x2: 0.5, y2: 0 }],
    [90, { x1: 0, y1: 0.5, x2: 1, y2: 0.5 }],
    [45, { x1: 0.5 - s, y1: 0.5 + s, x2: 0.5 + s, y2: 0.5 - s }],
    [180, { x1: 0.5, y1: 0, x2: 0.5, y2: 1 }],
  ])('%d degrees both ways', (deg, want) => {
    const p = angleToGradientPoints(deg);
    for (const k of ['x1', 'y1', 'x2', 'y2'] as const) expect(p[k]).toBeCloseTo(want[k], 10);
    expect(gradientPointsToAngle(p)).toBeCloseTo(deg, 10);
  });

  it('45 degrees is about (0.1464, 0.8536) to (0.8536, 0.1464)', () => {
    const p = angleToGradientPoints(45);
    expect(p.x1).toBeCloseTo(0.1464, 4);
    expect(p.y1).toBeCloseTo(0.8536, 4);
  });

  it('angles to the left of up come back above 180', () => {
    expect(gradientPointsToAngle(angleToGradientPoints(300))).toBeCloseTo(300, 10);
  });
});

describe('gradient records', () => {
  it('with nothing stored the dial shows 0 and the pickers black and white', () => {
    expect(shownAngle(undefined)).toBe(0);
    expect(stopColors(undefined)).toEqual(['#000000', '#ffffff']);
    expect(shownAngle({ type: 'linear', colorStops: [], x1: 0 })).toBe(0);
  });

  it('an angle keeps the stored stops, or black to white', () => {
    const g = gradientWithAngle(undefined, 90);
    expect(g.colorStops).toEqual([
      { offset: 0, color: '#000000' },
      { offset: 1, color: '#ffffff' },
    ]);
    expect(shownAngle(g)).toBe(90);
    const red = gradientWithColor(g, 0, '#ff0000');
    expect(shownAngle(gradientWithAngle(red, 137.4))).toBe(137);
    expect(gradientWithAngle(red, 10).colorStops[0]).toEqual({ offset: 0, color: '#ff0000' });
  });

  it('the first colour chosen stores a left-to-right gradient', () => {
    expect(gradientWithColor(undefined, 0, '#123456')).toEqual({
      type: 'linear',
      colorStops: [
        { offset: 0, color: '#123456' },
        { offset: 1, color: '#ffffff' },
      ],
      x1: 0,
      y1: 0,
      x2: 1,
      y2: 0,
    });
    const g = gradientWithColor(gradientWithAngle(undefined, 180), 1, '#abcdef');
    expect(g.colorStops).toEqual([
      { offset: 0, color: '#000000' },
      { offset: 1, color: '#abcdef' },
    ]);
    expect(shownAngle(g)).toBe(180);
  });
});
