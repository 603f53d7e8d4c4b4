import { describe, expect, it } from 'vitest';
import type { TaskStatus } from '../../store/appStore';
import { batchStatusText, countTasks, donePercent, statusLine } from './counts';

const list = (...s: TaskStatus[]) => s.map((status) => ({ status }));

describe('counters and the batch status text', () => {
  it.each([
    { name: 'empty list', tasks: list(), busy: false,
      counts: { total: 0, running: 0, completed: 0, failed: 0, idle: 0, done: 0 }, text: '已完成 0/0', percent: 0 },
    { name: 'three idle, nothing running', tasks: list('idle', 'idle', 'idle'), busy: false,
      counts: { total: 3, running: 0, completed: 0, failed: 0, idle: 3, done: 0 }, text: '已完成 0/3', percent: 0 },
    { name: 'batch with the first done', tasks: list('completed', 'processing', 'idle'), busy: true,
      counts: { total: 3, running: 1, completed: 1, failed: 0, idle: 1, done: 1 }, text: '正在处理第 2 张 / 共 3 张',
      percent: 100 / 3 },
    { name: 'done+1 counts failures, wherever they are', tasks: list('idle', 'error', 'processing', 'completed'),
      busy: true, counts: { total: 4, running: 1, completed: 1, failed: 1, idle: 1, done: 2 },
      text: '正在处理第 3 张 / 共 4 张', percent: 50 },
    { name: 'processing between two images', tasks: list('completed', 'idle'), busy: true,
      counts: { total: 2, running: 0, completed: 1, failed: 0, idle: 1, done: 1 }, text: '处理中 1/2', percent: 50 },
    { name: 'all failed', tasks: list('error', 'error', 'error'), busy: false,
      counts: { total: 3, running: 0, completed: 0, failed: 3, idle: 0, done: 3 }, text: '已完成 3/3', percent: 100 },
  ])('$name', ({ tasks, busy, counts, text, percent }) => {
    const c = countTasks(tasks);
    expect(c).toEqual(counts);
    expect(batchStatusText(c, busy)).toBe(text);
    expect(donePercent(c)).toBeCloseTo(percent);
  });

  it.each([
    [{ status: 'processing' as const, progress: 0 }, '0%'],
    [{ status: 'completed' as const, progress: 100 }, '已完成'],
    [{ status: 'error' as const, progress: 0 }, '失败'],
    [{ status: 'idle' as const, progress: 0 }, '待处理'],
  ])('status line of %j is %s', (task, text) => {
    expect(statusLine(task)).toBe(text);
  });
});
