import type { ImageTask } from '../../store/appStore';

export function PreviewCanvas(_props: { task: ImageTask | undefined }) {
  return <div className="relative min-h-0 flex-1" />;
}
