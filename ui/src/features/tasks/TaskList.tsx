import type { ImageTask } from '../../store/appStore';

export interface TaskListProps {
  tasks: ImageTask[];
  selectedId: string | null;
  onSelect: (id: string) => void;
  onAddFiles: (paths: string[]) => void;
}

export function TaskList(_props: TaskListProps) {
  return <aside className="flex w-48 shrink-0 flex-col border-r bg-card" />;
}
