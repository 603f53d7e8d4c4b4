import { CircleAlert, CircleCheck, RotateCcw, Trash2 } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Progress } from '../../components/ui/progress';
import { ScrollArea } from '../../components/ui/scroll-area';
import { Spinner } from '../../components/ui/spinner';
import { useAppStore } from '../../store/appStore';
import { batchStatusText, countTasks, donePercent } from './counts';

export function BatchStatusBar() {
  const tasks = useAppStore((s) => s.tasks);
  const isProcessing = useAppStore((s) => s.isProcessing);
  const clearCompleted = useAppStore((s) => s.clearCompleted);
  const c = countTasks(tasks);
  if (c.total === 0) return null;
  const failed = tasks.filter((t) => t.status === 'error');

  return (
    <div data-testid="batch-status" className="shrink-0 border-t bg-card">
      <div className="flex items-center gap-4 border-b bg-muted/30 px-4 py-2">
        {/* As tall as the clean-up button, so the bar keeps its height when the button comes
            and goes with a run: a change of height would lay the whole window out again. */}
        <div className="flex h-6 min-w-0 flex-1 items-center gap-3">
          {isProcessing && <Spinner className="h-3.5 w-3.5 shrink-0 text-primary" />}
          <span className="whitespace-nowrap text-xs font-medium">{batchStatusText(c, isProcessing)}</span>
          <Progress value={donePercent(c)} className="h-1.5 max-w-[200px] flex-1" aria-label="处理进度" />
        </div>
        <div className="flex items-center gap-1.5 text-xs">
          {c.completed > 0 && (
            <span data-testid="count-completed" className="flex items-center gap-1.5 text-success-strong">
              <CircleCheck className="h-3 w-3" />
              {c.completed}
            </span>
          )}
          {c.failed > 0 && (
            <span data-testid="count-failed" className="flex items-center gap-1.5 text-danger">
              <CircleAlert className="h-3 w-3" />
              {c.failed}
            </span>
          )}
          {c.idle > 0 && !isProcessing && (
            <span data-testid="count-idle" className="flex items-center gap-1.5 text-warning">
              <RotateCcw className="h-3 w-3" />
              {c.idle}
            </span>
          )}
        </div>
        {c.completed > 0 && (
          <Button variant="ghost" size="sm" className="h-6 px-2 text-xs" onClick={clearCompleted}>
            <Trash2 className="h-3 w-3" />
            清理已完成
          </Button>
        )}
      </div>
      {failed.length > 0 && (
        <ScrollArea viewportClassName="max-h-[120px]">
          <ul className="space-y-1 px-4 py-2" aria-label="失败的图片">
            {failed.map((t) => (
              <li key={t.id} className="flex items-center gap-2 rounded bg-danger-pale px-2 py-1 text-xs text-danger">
                <CircleAlert className="h-3 w-3 shrink-0" />
                <span className="min-w-0 flex-1 truncate">{t.fileName}</span>
                {t.error && <span className="max-w-[200px] truncate text-danger-light">{t.error}</span>}
              </li>
            ))}
          </ul>
        </ScrollArea>
      )}
    </div>
  );
}
