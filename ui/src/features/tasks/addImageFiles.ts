// The one road by which images enter the list: the open dialog, the shell's file-drop event
// and the page's own drop events all end here.
import { generateThumbnail, toDisplayUrl, type FileDropPayload } from '../../bridge';
import { newTaskId, useAppStore, type ImageTask } from '../../store/appStore';

const IMAGE_EXTENSION = /\.(jpe?g|png|webp|bmp|gif)$/i;

/** The last component of a path, after the last "/" or "\"; "unknown" when that is empty. */
export function fileNameOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name || 'unknown';
}

export function isImagePath(path: string): boolean {
  return IMAGE_EXTENSION.test(path);
}

export const THUMBNAIL_SIZE = 120;

/** Adds the image paths among `paths` as idle tasks, shows a quick thumbnail for each, then
 * replaces it by a generated one, strictly one request after another. */
export async function addImageFiles(paths: readonly string[]): Promise<void> {
  const kept = paths.filter(isImagePath);
  if (kept.length === 0) return;
  const store = useAppStore.getState();
  const tasks: ImageTask[] = kept.map((filePath) => ({
    id: newTaskId(),
    fileName: fileNameOf(filePath),
    filePath,
    status: 'idle',
    progress: 0,
    settings: { ...store.currentSettings },
  }));
  store.addTasks(tasks);
  for (const t of tasks) {
    useAppStore.getState().updateTask(t.id, { thumbnail: toDisplayUrl(t.filePath) });
  }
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
