import * as ProgressPrimitive from '@radix-ui/react-progress';
import { cn } from '../../lib/cn';

export interface ProgressProps {
  /** null: under way without a known end; the bar sweeps instead of claiming a value. */
  value: number | null;
  className?: string;
  indicatorClassName?: string;
  'aria-label'?: string;
}

/** A rounded track in the secondary colour with a primary fill at value (0..100). */
export function Progress({ value, className, indicatorClassName, ...rest }: ProgressProps) {
  if (value === null) {
    return (
      <ProgressPrimitive.Root
        value={null}
        className={cn('relative h-4 w-full overflow-hidden rounded-full bg-secondary', className)}
        {...rest}
      >
        <ProgressPrimitive.Indicator
          className={cn('progress-sweep h-full w-1/3 rounded-full bg-primary', indicatorClassName)}
        />
      </ProgressPrimitive.Root>
    );
  }
  const v = Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));
  return (
    <ProgressPrimitive.Root
      value={v}
      className={cn('relative h-4 w-full overflow-hidden rounded-full bg-secondary', className)}
      {...rest}
    >
      <ProgressPrimitive.Indicator
        className={cn('h-full w-full flex-1 bg-primary transition-transform duration-100', indicatorClassName)}
        style={{ transform: `translateX(-${100 - v}%)` }}
      />
    </ProgressPrimitive.Root>
  );
}
