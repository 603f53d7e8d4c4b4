import { Spinner } from '../components/ui/spinner';
import { cn } from '../lib/cn';

/** `covering`: laid over the whole window, above the layout being built under it and its
 * dialogs, instead of filling the page on its own. */
export function Splash({ covering = false }: { covering?: boolean }) {
  return (
    <div
      className={cn(
        'flex h-full w-full flex-col items-center justify-center bg-background',
        covering && 'fixed inset-0 z-[100]',
      )}
    >
      <div className="mb-4 flex h-16 w-16 items-center justify-center rounded-2xl bg-primary/10">
        <Spinner className="h-8 w-8 text-primary" />
      </div>
      <div className="text-lg font-semibold">酷沃桌面版</div>
      <div className="mt-1 text-sm text-muted-foreground">正在初始化...</div>
    </div>
  );
}
