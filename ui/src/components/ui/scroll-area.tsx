import * as ScrollAreaPrimitive from '@radix-ui/react-scroll-area';
import type { ReactNode, Ref } from 'react';
import { cn } from '../../lib/cn';

export interface ScrollAreaProps {
  className?: string;
  viewportClassName?: string;
  children: ReactNode;
  /** The scrolling viewport. */
  ref?: Ref<HTMLDivElement>;
}

/** A scrolling area with a thin (0.625rem) custom bar whose thumb is in the border colour. */
export function ScrollArea({ className, viewportClassName, children, ref }: ScrollAreaProps) {
  return (
    <ScrollAreaPrimitive.Root className={cn('relative overflow-hidden', className)}>
      <ScrollAreaPrimitive.Viewport
        ref={ref}
        className={cn('h-full w-full rounded-[inherit] [&>div]:!block', viewportClassName)}
      >
        {children}
      </ScrollAreaPrimitive.Viewport>
      <ScrollAreaPrimitive.Scrollbar
        orientation="vertical"
        className="flex h-full w-2.5 touch-none select-none border-l border-l-transparent p-[1px] transition-colors"
      >
        <ScrollAreaPrimitive.Thumb className="relative flex-1 rounded-full bg-border" />
      </ScrollAreaPrimitive.Scrollbar>
      <ScrollAreaPrimitive.Corner />
    </ScrollAreaPrimitive.Root>
  );
}
