import { Download, FolderOpen, Trash2 } from 'lucide-react';
import { openInFolder } from '../../bridge';
import { Button } from '../../components/ui/button';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { exportResult, TASK_BAR_EXPORT } from '../../export';
import { countTasks } from './counts';

export function TaskBar({ task }: { task: ImageTask | undefined }) {
  const tasks = useAppStore((s) => s.tasks);
  const clearCompleted = useAppStore((s) => s.clearCompleted);
  const clearAll = useAppStore((s) => s.clearAll);
  const c = countTasks(tasks);
  const result = task?.result;

  return (
    <div className="flex h-12 shrink-0 items-center justify-between border-t bg-card px-4">
      <div className="flex items-center gap-4 text-xs text-muted-foreground">
        <span>共 {c.total} 张</span>
        {c.running > 0 && <span className="text-primary">处理中 {c.running} 张</span>}
        {c.completed > 0 && <span className="text-success">已完成 {c.completed} 张</span>}
      </div>
      <div className="flex items-center gap-2">
        {task && result && (
          <>
            <Button
              variant="ghost"
              size="sm"
              onClick={() => openInFolder(result.outputPath).catch(() => undefined)}
            >
              <FolderOpen className="h-4 w-4" />
              打开
            </Button>
            <Button variant="ghost" size="sm" onClick={() => void exportResult(task, TASK_BAR_EXPORT)}>
              <Download className="h-4 w-4" />
              导出
            </Button>
          </>
        )}
        <div data-testid="task-bar-divider" className="mx-1 h-5 w-px bg-border" />
        {c.completed > 0 && (
          <Button variant="ghost" size="sm" onClick={clearCompleted}>
            <Trash2 className="h-4 w-4" />
            清除已完成
          </Button>
        )}
        {c.total > 0 && (
          <Button variant="ghost" size="sm" onClick={clearAll}>
            <Trash2 className="h-4 w-4" />
            清除全部
          </Button>
        )}
      </div>
    </div>
  );
}
