import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { dialKeyAngle, pointerAngle, snapAngle } from '../lib/dial';

export interface DirectionDialProps {
  /** the whole angle in degrees to show */
  angle: number;
  /** receives every new angle (0..360, fractions allowed) */
  onChange: (degrees: number) => void;
}

const RING = 38;
// The pointer line starts outside the angle text in the centre ("360°" is about 28 units wide),
// so the two never cross.
const TEXT_CLEARANCE = 18;

/** A round dial for a gradient's direction: drag the knob or use the arrow keys. */
export function DirectionDial({ angle, onChange }: DirectionDialProps) {
  const [dragging, setDragging] = useState(false);
  const svgRef = useRef<SVGSVGElement>(null);
  const shown = Math.round(angle);
  const a = (angle * Math.PI) / 180;
  const kx = 50 + RING * Math.sin(a);
  const ky = 50 - RING * Math.cos(a);
  const lx = 50 + TEXT_CLEARANCE * Math.sin(a);
  const ly = 50 - TEXT_CLEARANCE * Math.cos(a);

  const report = (e: PointerEvent<SVGSVGElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    onChange(snapAngle(pointerAngle(e.clientX - box.left, e.clientY - box.top, box.width, box.height)));
  };
  const onPointerDown = (e: PointerEvent<SVGSVGElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    svgRef.current?.focus();
    setDragging(true);
    report(e);
  };
  const onPointerMove = (e: PointerEvent<SVGSVGElement>) => {
    if (dragging) report(e);
  };
  const endDrag = () => setDragging(false);
  const onKeyDown = (e: KeyboardEvent<SVGSVGElement>) => {
    const next = dialKeyAngle(angle, e.key, e.shiftKey);
    if (next === null) return;
    e.preventDefault();
    onChange(next);
  };

  return (
    <svg
      ref={svgRef}
      viewBox="0 0 100 100"
      className="h-24 w-24 shrink-0 cursor-pointer touch-none rounded-full outline-none focus-visible:ring-2 focus-visible:ring-ring"
      tabIndex={0}
      role="slider"
      aria-label="渐变角度"
      aria-valuemin={0}
      aria-valuemax={360}
      aria-valuenow={shown}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onLostPointerCapture={endDrag}
      onKeyDown={onKeyDown}
    >
      <circle cx={50} cy={50} r={RING} fill="none" className="stroke-border" strokeWidth={3} />
      <line x1={lx} y1={ly} x2={kx} y2={ky} className="stroke-primary" strokeWidth={1.5} strokeLinecap="round" />
      <circle
        cx={0}
        cy={0}
        r={7}
        className="fill-primary stroke-background"
        strokeWidth={2}
        style={{ transform: `translate(${kx}px, ${ky}px)`, transition: dragging ? 'none' : 'transform 75ms' }}
      />
      <text
        x={50}
        y={50}
        textAnchor="middle"
        dominantBaseline="central"
        fontSize={11}
        fontFamily="ui-monospace, monospace"
        className="fill-foreground select-none"
      >
        {shown}°
      </text>
    </svg>
  );
}
