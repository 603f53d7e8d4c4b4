// The two processing actions: one run of the selected task, and a batch over every waiting
// task, strictly one process_image at a time. Both read the store at each step, because the
// list and the selection may change while a run is awaited.
import { errorText, processImage, type ProcessResult } from '../../bridge';
import { prefetchResultPreview } from '../preview';
import { selectSelectedTask, useAppStore, type AppState, type ImageTask } from '../../store/appStore';
import type { AppSettings } from '../../store/settings';

/** Where and how the backend writes, from the preferences: the chosen folder (when set),
 * keeping existing files unless overwriting is on, and the cache folder unless results are
 * saved automatically. */
export interface OutputOptions {
  outputDir?: string;
  overwrite: boolean;
  useCache: boolean;
}

export function outputOptions(app: AppSettings): OutputOptions {
  return {
    ...(app.outputDir ? { outputDir: app.outputDir } : {}),
    overwrite: app.autoOverwrite,
    useCache: !app.autoExport,
  };
}

/** How long a run's reply waits for its preview before the store takes the result anyway. */
const PREVIEW_PATIENCE_MS = 250;

/** Runs need the model in memory. Without it the model dialog opens instead, which says why
 * and offers the download, and no task is touched. */
function modelReady(): boolean {
  const s = useAppStore.getState();
  if (s.modelStatus.loaded) return true;
  s.setModelDialogOpen(true);
  return false;
}

async function runOne(task: ImageTask, settings: ImageTask['settings'], options: OutputOptions): Promise<void> {
  let result: ProcessResult;
  try {
    result = await processImage({ filePath: task.filePath, settings, ...options });
  } catch (err) {
    useAppStore.getState().updateTask(task.id, { status: 'error', error: errorText(err) });
    return;
  }
  // The shown task's view wants the written preview at once. Fetched before the store hears of
  // the result, it lets the list, the counters and the view change in one frame, rather than
  // the view a frame or two after the rest (each a repaint of most of the window).
  if (useAppStore.getState().selectedTaskId === task.id) {
    await prefetchResultPreview(result.previewPath, PREVIEW_PATIENCE_MS);
  }
  useAppStore.getState().updateTaskResult(task.id, result);
}

/** Runs the selected task with the current settings, which it also remembers. */
export async function processSelected(): Promise<void> {
  const s = useAppStore.getState();
  const task = selectSelectedTask(s);
  if (!task || s.isProcessing || task.status === 'processing') return;
  if (!modelReady()) return;
  const settings = structuredClone(s.currentSettings);
  s.updateTask(task.id, { status: 'processing', progress: 0, settings });
  s.setProcessing(true);
  try {
    await runOne(task, settings, outputOptions(s.appSettings));
  } finally {
    useAppStore.getState().setProcessing(false);
  }
}

/** Resolves once the list holds none of `ids`; `stop` leaves the store. */
function whenAllRemoved(ids: ReadonlySet<string>): { gone: Promise<'gone'>; stop: () => void } {
  let stop = () => {};
  const gone = new Promise<'gone'>((resolve) => {
    const check = (s: AppState) => {
      if (s.tasks.some((t) => ids.has(t.id))) return;
      stop();
      resolve('gone');
    };
    stop = useAppStore.subscribe(check);
    check(useAppStore.getState());
  });
  return { gone, stop };
}

/** Runs every task that is idle now, in list order, each with its own stored settings. A task
 * removed before its turn is skipped, and once nothing of the batch is left in the list the
 * batch ends without waiting for the run in flight, whose reply then changes nothing. */
export async function processAllIdle(): Promise<void> {
  const s = useAppStore.getState();
  if (s.isProcessing) return;
  const list = s.tasks.filter((t) => t.status === 'idle');
  if (list.length === 0) return;
  if (!modelReady()) return;
  const options = outputOptions(s.appSettings);
  s.setProcessing(true);
  try {
    for (const [i, task] of list.entries()) {
      const now = useAppStore.getState();
      if (!now.tasks.some((t) => t.id === task.id)) continue;
      now.selectTask(task.id);
      now.updateTask(task.id, { status: 'processing', progress: 0 });
      const left = whenAllRemoved(new Set(list.slice(i).map((t) => t.id)));
      try {
        if ((await Promise.race([runOne(task, task.settings, options), left.gone])) === 'gone') return;
      } finally {
        left.stop();
      }
    }
  } finally {
    useAppStore.getState().setProcessing(false);
  }
}
