import { useRef, useState, type ChangeEvent, type PointerEvent } from 'react';
import { cn } from '../lib/cn';
import { scrubValue, typedValue } from '../lib/scrub';

export interface ScrubInputProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  id?: string;
  'aria-label'?: string;
  className?: string;
}

/** A number field that also changes by one unit per pixel dragged across it. */
export function ScrubInput({ value, onChange, min = 1, max = 10000, id, className, ...rest }: ScrubInputProps) {
  const drag = useRef<{ x: number; value: number } | null>(null);
  // Text that reports nothing (empty, not a number) stays visible while it is edited.
  const [draft, setDraft] = useState<string | null>(null);

  const shown = draft ?? String(value);

  const onPointerDown = (e: PointerEvent<HTMLInputElement>) => {
    e.preventDefault();
    e.currentTarget.focus();
    drag.current = { x: e.clientX, value };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLInputElement>) => {
    const d = drag.current;
    if (d) onChange(scrubValue(d.value, d.x, e.clientX, min, max));
  };
  const endDrag = (e: PointerEvent<HTMLInputElement>) => {
    drag.current = null;
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  };
  const onTextChange = (e: ChangeEvent<HTMLInputElement>) => {
    const n = typedValue(e.target.value, min, max);
    if (n === null) {
      setDraft(e.target.value);
      return;
    }
    setDraft(null);
    onChange(n);
  };

  return (
    <input
      id={id}
      type="number"
      min={min}
      max={max}
      aria-label={rest['aria-label']}
      value={shown}
      onChange={onTextChange}
      onBlur={() => setDraft(null)}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onLostPointerCapture={() => (drag.current = null)}
      className={cn(
        // Up to nine digits (a side derived through the ratio lock) fit the half-width field:
        // no spin buttons, narrower padding, figures of one width, smaller beyond six.
        'flex h-10 w-full cursor-ew-resize rounded-md border border-input bg-background px-2 py-2 tabular-nums',
        shown.length > 6 ? 'text-xs' : 'text-sm',
        '[appearance:textfield] [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none',
        'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2',
        className,
      )}
    />
  );
}
