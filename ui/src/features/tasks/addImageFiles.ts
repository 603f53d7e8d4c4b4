// The one road by which images enter the list: the open dialog, the shell's file-drop event
// and the page's own drop events all end here.
import { generateThumbnail, toBoundedDisplayUrl, type FileDropPayload } from '../../bridge';
import { hasExtension, LISTED_IMAGE_EXTENSIONS } from '../../lib/imageFiles';
import { newTaskId, useAppStore, type ImageTask } from '../../store/appStore';


/** The last component of a path, after the last "/" or "\"; "unknown" when that is empty. */
export function fileNameOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name || 'unknown';
}

export function isImagePath(path: string): boolean {
  return hasExtension(path, LISTED_IMAGE_EXTENSIONS);
}

export const THUMBNAIL_SIZE = 120;

/** The largest picture shown as a quick thumbnail: the web view decodes the whole picture for
 * the 40 px box, and one of 4 megapixels takes a few tens of milliseconds and 16 MB, so a
 * screenful of rows stays light. A larger one (a 12-megapixel photo takes 48 MB and the page's
 * thread for well over a frame) shows the icon until its generated thumbnail arrives. */
export const QUICK_THUMBNAIL_MAX_PIXELS = 4 * 1024 * 1024;

/** Adds the image paths among `paths` as idle tasks, shows a quick thumbnail for each, then
 * replaces it by a generated one, strictly one request after another. */
export async function addImageFiles(paths: readonly string[]): Promise<void> {
  const kept = paths.filter(isImagePath);
  if (kept.length === 0) return;
  const store = useAppStore.getState();
  // The quick thumbnails come with the new rows, in one store update: an update per row
  // (each also rewriting the stored settings) held the page for a frame or more per hundred.
  const tasks: ImageTask[] = kept.map((filePath) => ({
    id: newTaskId(),
    fileName: fileNameOf(filePath),
    filePath,
    status: 'idle',
    progress: 0,
    settings: { ...store.currentSettings },
    thumbnail: toBoundedDisplayUrl(filePath, QUICK_THUMBNAIL_MAX_PIXELS),
  }));
  store.addTasks(tasks);
  for (const t of tasks) {
    try {
      const url = await generateThumbnail(t.filePath, THUMBNAIL_SIZE);
      useAppStore.getState().updateTask(t.id, { thumbnail: url });
    } catch (err) {
      console.warn('缩略图生成失败:', t.filePath, err);
    }
  }
}

export const DROP_REFUSED_LABEL = '拖入文件被拒绝:';
export const NOT_UTF8_REASON = '文件名不是有效的 UTF-8';

/** The shell's file-drop event: refused files are reported on the console, the rest added. */
export function addDroppedFiles(payload: FileDropPayload): Promise<void> {
  for (const name of payload.refused ?? []) console.warn(DROP_REFUSED_LABEL, name, NOT_UTF8_REASON);
  return addImageFiles(payload.paths);
}
