// The one place where the task bar reaches the export flow, which lives with the preview.
// TODO(merge): replace this file's body with `export { exportResult } from '../preview';`
import type { ImageTask } from '../../store/appStore';

export async function exportResult(task: ImageTask, tag: string): Promise<void> {
  console.warn(tag, '导出流程尚未接入:', task.filePath);
}
