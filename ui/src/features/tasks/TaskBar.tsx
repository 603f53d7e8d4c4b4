import type { ImageTask } from '../../store/appStore';

export function TaskBar(_props: { task: ImageTask | undefined }) {
  return <div className="flex h-12 shrink-0 items-center justify-between border-t bg-card px-4" />;
}
