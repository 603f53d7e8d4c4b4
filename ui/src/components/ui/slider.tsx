import * as SliderPrimitive from '@radix-ui/react-slider';
import { cn } from '../../lib/cn';

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onValueChange: (value: number) => void;
  id?: string;
  'aria-label'?: string;
  className?: string;
}

/** A rounded 0.5rem track filled in primary up to the value, with a round 1.25rem thumb. */
export function Slider({ value, min, max, step = 1, onValueChange, id, className, ...rest }: SliderProps) {
  return (
    <SliderPrimitive.Root
      id={id}
      value={[value]}
      min={min}
      max={max}
      step={step}
      onValueChange={(v) => onValueChange(v[0] ?? value)}
      className={cn('relative flex w-full touch-none select-none items-center', className)}
    >
      <SliderPrimitive.Track className="relative h-2 w-full grow overflow-hidden rounded-full bg-secondary">
        <SliderPrimitive.Range className="absolute h-full bg-primary" />
      </SliderPrimitive.Track>
      <SliderPrimitive.Thumb
        aria-label={rest['aria-label']}
        className={cn(
          'block h-5 w-5 rounded-full border-2 border-primary bg-background ring-offset-background transition-colors',
          'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2',
        )}
      />
    </SliderPrimitive.Root>
  );
}
