// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { beforeAll, expect, it, vi } from 'vitest';
import { installPointerEvent } from '../test/pointerEvents';
import { DirectionDial } from './DirectionDial';

beforeAll(installPointerEvent);

/** Client coordinates of the point at `deg` on a circle of radius `r` units in a 96 px box. */
function at(deg: number, r = 40) {
  const a = (deg * Math.PI) / 180;
  const unit = 96 / 100;
  return { clientX: 10 + (50 + r * Math.sin(a)) * unit, clientY: 20 + (50 - r * Math.cos(a)) * unit, pointerId: 1 };
}

it('a drag reports the snapped pointer angle until it ends', () => {
  const onChange = vi.fn();
  render(<DirectionDial angle={0} onChange={onChange} />);
  const dial = screen.getByRole('slider', { name: '渐变角度' });
  dial.getBoundingClientRect = () => ({ left: 10, top: 20, width: 96, height: 96 }) as DOMRect;

  fireEvent.pointerDown(dial, at(43));
  fireEvent.pointerMove(dial, at(47));
  fireEvent.pointerMove(dial, at(40));
  fireEvent.pointerMove(dial, at(358));
  fireEvent.pointerMove(dial, at(123.5));
  const reported = onChange.mock.calls.map((c) => c[0] as number);
  expect(reported.slice(0, 4).map((a) => Math.round(a * 1000) / 1000)).toEqual([45, 45, 40, 360]);
  expect(reported[4]).toBeCloseTo(123.5, 6); // fractions stay
  fireEvent.pointerUp(dial, at(123.5));
  fireEvent.pointerMove(dial, at(200));
  expect(onChange).toHaveBeenCalledTimes(5);
});

it('shows the rounded angle it is given and leaves other keys alone', () => {
  const onChange = vi.fn();
  render(<DirectionDial angle={359.6} onChange={onChange} />);
  expect(screen.getByText('360°')).toBeInTheDocument();
  fireEvent.keyDown(screen.getByRole('slider'), { key: 'Enter' });
  expect(onChange).not.toHaveBeenCalled();
});
