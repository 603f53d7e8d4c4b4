import { Download, FolderOpen, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { openInFolder } from '../../bridge';
import { Button } from '../../components/ui/button';
import { Spinner } from '../../components/ui/spinner';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { exportResult, TASK_BAR_EXPORT } from '../../export';
import { countTasks } from './counts';

// Below this width of the bar (the window's minimum leaves it about 520 px) the buttons keep
// their icons and carry their names as titles, so that the counters stay on one line.
const LABEL = '@max-[42rem]:sr-only';

interface BarButtonProps {
  icon: ReactNode;
  label: string;
  onClick: () => void;
  /** Its work runs: disabled, with a turning ring. */
  busy?: boolean;
}

function BarButton({ icon, label, onClick, busy = false }: BarButtonProps) {
  return (
    <Button
      variant="ghost"
      size="sm"
      title={label}
      className="shrink-0 @max-[42rem]:px-2.5"
      disabled={busy}
      aria-busy={busy}
      onClick={onClick}
    >
      {icon}
      <span className={LABEL}>{label}</span>
    </Button>
  );
}

export function TaskBar({ task }: { task: ImageTask | undefined }) {
  const tasks = useAppStore((s) => s.tasks);
  const clearCompleted = useAppStore((s) => s.clearCompleted);
  const clearAll = useAppStore((s) => s.clearAll);
  const exporting = useAppStore((s) => s.exporting);
  const c = countTasks(tasks);
  const result = task?.result;

  return (
    <div className="@container flex h-12 shrink-0 items-center justify-between gap-4 border-t bg-card px-4">
      <div className="flex shrink-0 items-center gap-4 whitespace-nowrap text-xs text-muted-foreground">
        <span>共 {c.total} 张</span>
        {c.running > 0 && <span className="text-primary">处理中 {c.running} 张</span>}
        {c.completed > 0 && <span className="text-success">已完成 {c.completed} 张</span>}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {task && result && (
          <>
            <BarButton
              icon={<FolderOpen className="h-4 w-4" />}
              label="打开"
              onClick={() => void openInFolder(result.outputPath).catch(() => undefined)}
            />
            <BarButton
              icon={exporting ? <Spinner className="h-4 w-4" /> : <Download className="h-4 w-4" />}
              label={exporting ? '正在导出...' : '导出'}
              busy={exporting}
              onClick={() => void exportResult(task, TASK_BAR_EXPORT)}
            />
          </>
        )}
        <div data-testid="task-bar-divider" className="mx-1 h-5 w-px shrink-0 bg-border" />
        {c.completed > 0 && <BarButton icon={<Trash2 className="h-4 w-4" />} label="清除已完成" onClick={clearCompleted} />}
        {c.total > 0 && <BarButton icon={<Trash2 className="h-4 w-4" />} label="清除全部" onClick={clearAll} />}
      </div>
    </div>
  );
}
