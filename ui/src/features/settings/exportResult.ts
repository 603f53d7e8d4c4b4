// MERGE: stand-in for the preview feature's export flow. At merge the panel imports
// `exportResult` from '../preview' and this file goes. Until then it copies the written
// output through the save dialog, the flow's path for a transparent background.
import { exportImageDialog } from '../../bridge';
import type { ImageTask } from '../../store/appStore';

export async function exportResult(task: ImageTask): Promise<void> {
  if (!task.result?.outputPath) return;
  try {
    await exportImageDialog(task.result.outputPath);
  } catch (err) {
    console.warn('[export] failed:', err);
  }
}
