// Saving a result where the user chooses: a copy of the written file when the background is
// transparent or no view is ready, else the open view's composite, drawn from the full-size
// result, in the output format: handed to the backend as samples where the view can read
// them back (the backend's encoders are several times faster than the web view's PNG), else
// as the view's data URL.
import { errorText, exportImageDialog, saveComposite, saveDataUrl } from '../bridge';
import {
  compositeSave,
  dataUrlMime,
  exportMimeType,
  exportQuality,
  suggestedExportName,
  type ExportFormat,
} from '../lib/exportNames';
import { useAppStore, type ExportFn, type ImageTask, type TaskResult } from '../store/appStore';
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
    const name = suggestedExportName(task.fileName, outputFormat);
    const started = await startSave(task, result, exportFn, outputFormat, name, logPrefix);
    if (started === null) {
      if (caller.warnOnEmpty) console.warn(`${logPrefix} empty composite, nothing saved`);
      return;
    }
    console.log(`${logPrefix} saved to:`, await started.saved);
  } catch (err) {
    console.error(`${logPrefix} failed:`, errorText(err));
  }
}

/** Renders the full-size composite and starts its save; null when it could not be drawn. Only
 * the save's promise outlives this call, not the full-size picture or the composite. */
async function startSave(
  task: ImageTask,
  result: TaskResult,
  exportFn: ExportFn,
  outputFormat: ExportFormat,
  name: string,
  logPrefix: string,
): Promise<{ saved: Promise<string> } | null> {
  const picture = await fullSizePicture(task.filePath, result, task.settings);
  // The view may have closed, or shown another task, while the picture loaded.
  if (useAppStore.getState().exportFn !== exportFn) throw new Error('the view changed during the export');
  if (exportFn.pixels) {
    // The samples go to the backend's encoders as they are: no encoding in the page.
    const pixels = exportFn.pixels(outputFormat === 'jpg', picture);
    if (pixels === null) return null;
    console.log(`${logPrefix} pixels:`, `${pixels.width} x ${pixels.height}`, 'format:', outputFormat);
    return { saved: saveComposite(pixels, name, outputFormat) };
  }
  const mimeType = exportMimeType(outputFormat);
  const dataUrl = exportFn(mimeType, exportQuality(outputFormat), picture);
  console.log(`${logPrefix} dataUrl length:`, dataUrl.length, 'mimeType:', mimeType);
  if (!dataUrl) return null;
  const how = compositeSave(outputFormat, dataUrlMime(dataUrl));
  if (how.kind === 'refused') throw new Error(how.reason);
  return { saved: saveDataUrl(dataUrl, name, how.kind === 'backendWebp' ? 'webp' : undefined) };
}
