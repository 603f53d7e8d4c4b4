// The list's counters and the batch status text: pure, so their rules are tested as a table.
import type { TaskStatus } from '../../store/appStore';

export interface TaskCounts {
  total: number;
  running: number;
  completed: number;
  failed: number;
  idle: number;
  /** Finished either way: completed + failed. */
  done: number;
}

export function countTasks(tasks: readonly { status: TaskStatus }[]): TaskCounts {
  let running = 0;
  let completed = 0;
  let failed = 0;
  let idle = 0;
  for (const t of tasks) {
    if (t.status === 'processing') running++;
    else if (t.status === 'completed') completed++;
    else if (t.status === 'error') failed++;
    else idle++;
  }
  return { total: tasks.length, running, completed, failed, idle, done: completed + failed };
}

/** The batch bar's text: the image being worked on while one runs, else the count done. */
export function batchStatusText(c: TaskCounts, isProcessing: boolean): string {
  if (c.running > 0) return `正在处理第 ${c.done + 1} 张 / 共 ${c.total} 张`;
  if (isProcessing) return `处理中 ${c.done}/${c.total}`;
  return `已完成 ${c.done}/${c.total}`;
}

/** Share of finished images, 0..100; 0 for an empty list. */
export function donePercent(c: TaskCounts): number {
  return c.total > 0 ? (c.done / c.total) * 100 : 0;
}

/** The status line under a file name in the list. */
export function statusLine(task: { status: TaskStatus; progress: number }): string {
  switch (task.status) {
    case 'processing':
      return `${task.progress}%`;
    case 'completed':
      return '已完成';
    case 'error':
      return '失败';
    default:
      return '待处理';
  }
}
