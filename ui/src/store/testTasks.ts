// A task record for the store's tests: an image at /p/<id>.png with the default settings.
import type { ImageTask } from './appStore';
import { DEFAULT_SETTINGS } from './settings';

export function task(id: string, status: ImageTask['status'] = 'idle'): ImageTask {
  return { id, fileName: `${id}.png`, filePath: `/p/${id}.png`, status, progress: 0, settings: { ...DEFAULT_SETTINGS } };
}
