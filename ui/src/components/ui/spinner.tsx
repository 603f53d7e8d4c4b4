import { Loader2 } from 'lucide-react';
import { cn } from '../../lib/cn';

/** A ring that turns once a second; size and colour come from the class. */
export function Spinner({ className }: { className?: string }) {
  return <Loader2 aria-hidden className={cn('animate-spin', className)} />;
}
