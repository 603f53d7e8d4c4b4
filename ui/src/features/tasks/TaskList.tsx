import { ImagePlus, X } from 'lucide-react';
import { memo, startTransition, useDeferredValue, useEffect, useState } from 'react';
import { openDialog } from '../../bridge';
import { ScrollArea } from '../../components/ui/scroll-area';
import { Spinner } from '../../components/ui/spinner';
import { cn } from '../../lib/cn';
import { LISTED_IMAGE_EXTENSIONS } from '../../lib/imageFiles';
import type { ImageTask } from '../../store/appStore';
import { useAppStore } from '../../store/appStore';
import { statusLine } from './counts';

export interface TaskListProps {
  tasks: ImageTask[];
  selectedId: string | null;
  onSelect: (id: string) => void;
  onAddFiles: (paths: string[]) => void;
}

export const IMAGE_FILTER = { name: '图片', extensions: [...LISTED_IMAGE_EXTENSIONS] };

async function chooseImages(onAddFiles: (paths: string[]) => void) {
  try {
    const chosen = await openDialog({ multiple: true, filters: [IMAGE_FILTER] });
    const paths = chosen == null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length > 0) onAddFiles(paths);
  } catch (err) {
    console.warn('打开文件对话框失败:', err);
  }
}

/** New rows are put into the list this many at a time, each step in a task of its own. The
 * render of new rows can be interrupted, but not their commit: a hundred at once held the page
 * for about 50 ms, with the list's layout after it. */
export const ROWS_PER_STEP = 24;

export function TaskList({ tasks, selectedId, onSelect, onAddFiles }: TaskListProps) {
  // Rows are drawn in a render React may interrupt, so a thumbnail's arrival or a click is
  // drawn first; many new rows come a few dozen at a time.
  const deferred = useDeferredValue(tasks);
  const [built, setBuilt] = useState(0);
  const count = Math.min(deferred.length, built + ROWS_PER_STEP);
  const rows = count < deferred.length ? deferred.slice(0, count) : deferred;
  useEffect(() => {
    if (count === built) return;
    if (count === deferred.length) return setBuilt(count);
    const next = setTimeout(() => startTransition(() => setBuilt(count)), 0);
    return () => clearTimeout(next);
  }, [count, built, deferred.length]);
  return (
    <aside className="flex w-48 shrink-0 flex-col border-r bg-card">
      <div className="border-b p-3">
        <button
          type="button"
          onClick={() => void chooseImages(onAddFiles)}
          className={cn(
            'flex w-full items-center justify-center gap-2 rounded-md bg-primary px-3 py-2 text-sm font-medium',
            'text-primary-foreground transition-colors hover:bg-primary/90',
            'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2',
          )}
        >
          <ImagePlus className="h-4 w-4" />
          添加图片
        </button>
      </div>
      <ScrollArea className="min-h-0 flex-1">
        {rows.length === 0 ? (
          <div className="flex flex-col items-center py-8 text-center text-muted-foreground">
            <ImagePlus className="mb-2 h-8 w-8 opacity-50" />
            <p>暂无图片</p>
            <p className="text-xs">拖拽或点击添加</p>
          </div>
        ) : (
          <ul className="space-y-1 p-2" aria-label="图片列表">
            {rows.map((task) => (
              <TaskRow key={task.id} task={task} selected={task.id === selectedId} onSelect={onSelect} />
            ))}
          </ul>
        )}
      </ScrollArea>
      {tasks.length > 0 && (
        <div className="border-t p-2 text-center text-[10px] text-muted-foreground">共 {tasks.length} 张图片</div>
      )}
    </aside>
  );
}

// Rows of unchanged tasks are not drawn again: while thumbnails arrive one by one, each
// update re-renders one row, not the whole list.
const TaskRow = memo(function TaskRow({
  task,
  selected,
  onSelect,
}: {
  task: ImageTask;
  selected: boolean;
  onSelect: (id: string) => void;
}) {
  const removeTask = useAppStore((s) => s.removeTask);
  // A quick thumbnail the shell declines (too large to decode cheaply, or no picture) shows
  // the icon until the generated one replaces it.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const thumbnail = task.thumbnail && task.thumbnail !== failedSrc ? task.thumbnail : undefined;
  return (
    <li
      aria-current={selected ? 'true' : undefined}
      onClick={() => onSelect(task.id)}
      className={cn(
        'group flex cursor-pointer items-center gap-2 rounded-md border p-1.5 transition-colors',
        selected ? 'border-primary/30 bg-primary/10' : 'border-transparent hover:bg-muted',
      )}
    >
      <div className="relative h-10 w-10 shrink-0">
        <div className="flex h-full w-full items-center justify-center overflow-hidden rounded bg-muted">
          {thumbnail ? (
            <img
              src={thumbnail}
              alt={task.fileName}
              draggable={false}
              // Rows scrolled out of sight ask for nothing: a hundred quick thumbnails would
              // otherwise be requested (and mostly refused) at once.
              loading="lazy"
              decoding="async"
              onError={() => setFailedSrc(thumbnail)}
              className="h-full w-full object-cover"
            />
          ) : (
            <ImagePlus className="h-4 w-4 text-muted-foreground" />
          )}
          {task.status === 'processing' && (
            <div data-testid="busy-veil" className="absolute inset-0 flex items-center justify-center rounded bg-background/60">
              <Spinner className="h-4 w-4 text-primary" />
            </div>
          )}
        </div>
        {(task.status === 'completed' || task.status === 'error') && (
          <span
            data-testid={task.status === 'completed' ? 'done-dot' : 'error-dot'}
            className={cn(
              'absolute -bottom-0.5 -right-0.5 h-3 w-3 rounded-full ring-2 ring-card',
              task.status === 'completed' ? 'bg-success' : 'bg-destructive',
            )}
          />
        )}
      </div>
      <div className="min-w-0 flex-1">
        <p className="truncate text-xs font-medium">{task.fileName}</p>
        <p className="truncate text-[10px] text-muted-foreground">{statusLine(task)}</p>
      </div>
      <button
        type="button"
        aria-label="移除"
        onClick={(e) => {
          // Removing must not select the row first.
          e.stopPropagation();
          removeTask(task.id);
        }}
        className={cn(
          'shrink-0 rounded-sm p-1 opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100',
          'hover:bg-destructive/10 hover:text-destructive focus-visible:outline-none',
        )}
      >
        <X className="h-3 w-3" />
      </button>
    </li>
  );
});
