// Saving a result where the user chooses: a copy of the written file when the background is
// transparent or no view is ready, else the open view's composite, drawn from the full-size
// result, in the output format.
import { errorText, exportImageDialog, saveDataUrl } from '../bridge';
import { compositeSave, dataUrlMime, exportMimeType, exportQuality, suggestedExportName } from '../lib/exportNames';
import { useAppStore, type ImageTask, type TaskResult } from '../store/appStore';
import { fullSizePicture } from './fullSizePicture';

/** Who runs the export: the prefix of its console lines, and whether an empty composite is
 * worth a warning. */
export interface ExportCaller {
  logPrefix: string;
  warnOnEmpty: boolean;
}

export const SETTINGS_PANEL_EXPORT: ExportCaller = { logPrefix: '[export]', warnOnEmpty: true };
export const TASK_BAR_EXPORT: ExportCaller = { logPrefix: '[TaskBar export]', warnOnEmpty: false };

/** Every failure, a cancelled dialog included, only reaches the console. The store's
 * `exporting` is on from the start until the file is written or the export has failed; an
 * export asked for meanwhile is not started. */
export async function exportResult(task: ImageTask, caller: ExportCaller = SETTINGS_PANEL_EXPORT): Promise<void> {
  const result = task.result;
  if (!result?.outputPath || useAppStore.getState().exporting) return;
  useAppStore.getState().setExporting(true);
  try {
    await exportOf(task, result, caller);
  } finally {
    useAppStore.getState().setExporting(false);
  }
}

async function exportOf(task: ImageTask, result: TaskResult, caller: ExportCaller): Promise<void> {
  const { logPrefix } = caller;
  const { currentSettings, exportFn } = useAppStore.getState();
  const { bgType, outputFormat } = currentSettings;
  console.log(`${logPrefix} bgType=`, bgType, 'exportFn=', exportFn !== null);
  try {
    if (bgType === 'transparent' || exportFn === null) {
      console.log(`${logPrefix} falling back to export_image_dialog (transparent or no engine)`);
      const saved = await exportImageDialog(result.outputPath);
      console.log(`${logPrefix} export_image_dialog result:`, saved);
      return;
    }
    const mimeType = exportMimeType(outputFormat);
    const picture = await fullSizePicture(task.filePath, result, task.settings);
    // The view may have closed, or shown another task, while the picture loaded.
    if (useAppStore.getState().exportFn !== exportFn) throw new Error('the view changed during the export');
    const dataUrl = exportFn(mimeType, exportQuality(outputFormat), picture);
    console.log(`${logPrefix} dataUrl length:`, dataUrl.length, 'mimeType:', mimeType);
    if (!dataUrl) {
      if (caller.warnOnEmpty) console.warn(`${logPrefix} empty data URL, nothing saved`);
      return;
    }
    const how = compositeSave(outputFormat, dataUrlMime(dataUrl));
    if (how.kind === 'refused') throw new Error(how.reason);
    const name = suggestedExportName(task.fileName, outputFormat);
    const saved = await saveDataUrl(dataUrl, name, how.kind === 'backendWebp' ? 'webp' : undefined);
    console.log(`${logPrefix} saved to:`, saved);
  } catch (err) {
    console.error(`${logPrefix} failed:`, errorText(err));
  }
}
