import { RotateCcw, ZoomIn, ZoomOut } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { cn } from '../../lib/cn';
import { zoomInStep, zoomOutStep } from '../../lib/viewport';

/** The preview's zoom bar: zoom out and in by steps, the zoom shown, reset to fit, and, when
 * the result has a mask, hold-to-compare with the original. */
export function ZoomBar({
  zoomPercent,
  onZoom,
  onReset,
  compare,
}: {
  zoomPercent: number;
  onZoom: (next: (z: number) => number) => void;
  onReset: () => void;
  compare: { comparing: boolean; start: () => void; stop: () => void } | null;
}) {
  return (
    <div className="absolute bottom-3 left-1/2 z-20 flex -translate-x-1/2 items-center gap-1 rounded-lg border bg-background/90 p-1 shadow-sm">
      <Button variant="ghost" size="icon" className="h-8 w-8" title="缩小" onClick={() => onZoom(zoomOutStep)}>
        <ZoomOut className="h-4 w-4" />
      </Button>
      <span className="w-12 text-center text-xs tabular-nums">{zoomPercent}%</span>
      <Button variant="ghost" size="icon" className="h-8 w-8" title="放大" onClick={() => onZoom(zoomInStep)}>
        <ZoomIn className="h-4 w-4" />
      </Button>
      <div className="mx-1 h-5 w-px bg-border" />
      <Button variant="ghost" size="icon" className="h-8 w-8" title="重置视图" onClick={onReset}>
        <RotateCcw className="h-4 w-4" />
      </Button>
      {compare && (
        <>
          <div className="mx-1 h-5 w-px bg-border" />
          <Button
            variant="ghost"
            size="sm"
            className={cn('h-8 px-2 text-xs', compare.comparing && 'bg-primary/10 text-primary')}
            title="按住查看原图"
            onMouseDown={compare.start}
            onMouseUp={compare.stop}
            onMouseLeave={compare.stop}
            onTouchStart={compare.start}
            onTouchEnd={compare.stop}
          >
            按住对比
          </Button>
        </>
      )}
    </div>
  );
}
