import { describe, expect, it } from 'vitest';
import {
  centredOffset,
  clampZoom,
  containRect,
  coverRect,
  fitScale,
  pictureRect,
  pinchZoom,
  wheelZoom,
  zoomAbout,
  zoomInStep,
  zoomOutStep,
} from './viewport';

describe('fit scale and the zoom limits', () => {
  it.each([
    { view: [1000, 800], doc: [500, 500], fit: 1.6, start: 1.6 },
    { view: [1000, 800], doc: [100, 100], fit: 8, start: 2 },
    { view: [800, 600], doc: [4000, 3000], fit: 0.2, start: 0.2 },
    { view: [1, 1], doc: [100000, 100000], fit: 0.00001, start: 0.001 },
    // A zero-sized document counts as 1 x 1.
    { view: [300, 200], doc: [0, 0], fit: 200, start: 2 },
  ])('$view view, $doc document: fit $fit, starts at $start', ({ view, doc, fit, start }) => {
    const f = fitScale({ width: view[0], height: view[1] }, { width: doc[0], height: doc[1] });
    expect(f).toBeCloseTo(fit, 10);
    expect(clampZoom(f)).toBeCloseTo(start, 10);
  });

  it('centres the document at a zoom', () => {
    expect(centredOffset({ width: 1000, height: 800 }, { width: 500, height: 500 }, 1.6)).toEqual({
      x: 100,
      y: 0,
    });
  });
});

describe('zoom about a point keeps the document point under it', () => {
  it.each([
    { from: { zoom: 1, x: 100, y: 50 }, at: [300, 250], to: 2, want: { zoom: 2, x: -100, y: -150 } },
    { from: { zoom: 2, x: -100, y: -150 }, at: [300, 250], to: 1, want: { zoom: 1, x: 100, y: 50 } },
    // Clamped: 5 becomes 2, the point stays.
    { from: { zoom: 1, x: 0, y: 0 }, at: [100, 100], to: 5, want: { zoom: 2, x: -100, y: -100 } },
    { from: { zoom: 1, x: 0, y: 0 }, at: [0, 0], to: 0, want: { zoom: 0.001, x: 0, y: 0 } },
  ])('$from about $at to $to', ({ from, at, to, want }) => {
    const got = zoomAbout(from, { x: at[0], y: at[1] }, to);
    expect(got.zoom).toBeCloseTo(want.zoom, 10);
    expect(got.x).toBeCloseTo(want.x, 10);
    expect(got.y).toBeCloseTo(want.y, 10);
  });
});

describe('wheel, pinch and zoom bar steps', () => {
  it.each([
    { zoom: 1, deltaY: 100, want: 0.92 },
    { zoom: 1, deltaY: -100, want: 1.08 },
    { zoom: 1, deltaY: 0, want: 1.08 },
    { zoom: 2, deltaY: -1, want: 2 },
    { zoom: 0.001, deltaY: 1, want: 0.001 },
  ])('wheel at $zoom with delta $deltaY gives $want', ({ zoom, deltaY, want }) => {
    expect(wheelZoom(zoom, deltaY)).toBeCloseTo(want, 10);
  });

  it.each([
    { start: 0.5, d0: 100, d: 200, want: 1 },
    { start: 1.5, d0: 100, d: 200, want: 2 },
    { start: 1, d0: 200, d: 100, want: 0.5 },
    { start: 1, d0: 0, d: 100, want: null },
    { start: 1, d0: 100, d: 0, want: null },
  ])('pinch from $start, $d0 -> $d px apart gives $want', ({ start, d0, d, want }) => {
    const got = pinchZoom(start, d0, d);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want, 10);
  });

  it.each([
    { step: zoomInStep, zoom: 1, want: 1.25 },
    { step: zoomInStep, zoom: 1.9, want: 2 },
    { step: zoomOutStep, zoom: 1, want: 0.8 },
    { step: zoomOutStep, zoom: 0.0011, want: 0.001 },
  ])('$step.name from $zoom gives $want', ({ step, zoom, want }) => {
    expect(step(zoom)).toBeCloseTo(want, 10);
  });
});

describe('layout of the picture in the document', () => {
  it('a 800 x 560 picture in a 1500 x 1050 document is scaled by 1.875 and centred', () => {
    const r = containRect({ width: 1500, height: 1050 }, { width: 800, height: 560 });
    expect(r.scale).toBeCloseTo(1.875, 10);
    expect([r.x, r.y, r.width, r.height]).toEqual([0, 0, 1500, 1050]);
  });

  it('a 4000 x 3000 compare image in that document: scale 0.35, 1400 x 1050, 50 px from the left', () => {
    const r = containRect({ width: 1500, height: 1050 }, { width: 4000, height: 3000 });
    expect(r.scale).toBeCloseTo(0.35, 10);
    expect(r.width).toBeCloseTo(1400, 8);
    expect(r.height).toBeCloseTo(1050, 8);
    expect(r.x).toBeCloseTo(50, 8);
    expect(r.y).toBeCloseTo(0, 8);
  });

  it.each([
    { keep: true, doc: [400, 400], src: [800, 600], want: [0, 50, 400, 300] },
    { keep: false, doc: [400, 400], src: [800, 600], want: [0, 0, 400, 400] },
    { keep: true, doc: [300, 100], src: [100, 100], want: [100, 0, 100, 100] },
    { keep: true, doc: [10, 10], src: [0, 0], want: [5, 5, 0, 0] },
  ])('keep-aspect $keep, document $doc, picture $src: $want', ({ keep, doc, src, want }) => {
    const r = pictureRect({ width: doc[0], height: doc[1] }, { width: src[0], height: src[1] }, keep);
    expect([r.x, r.y, r.width, r.height]).toEqual(want);
  });

  it('a background image covers the document, centred', () => {
    const r = coverRect({ width: 400, height: 200 }, { width: 100, height: 100 });
    expect([r.x, r.y, r.width, r.height]).toEqual([0, -100, 400, 400]);
  });
});
