// The store's records and their initial values: tasks and their results, the model's state as
// the interface sees it, and the shape of the state and its actions.
import type { ProcessResult, ProcessingSettings } from '../bridge/types';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS, type AppSettings } from './settings';

/** A run's reply as its task keeps it. The mask's data URL (megabytes for a large photo) is kept
 * only for JPEG output, whose file has no alpha: its full-size export composite is rebuilt from
 * the photograph and the mask. The view never draws it, since the written preview carries the
 * result's alpha; `hasMask` says whether the run gave one. A run replaces its task's result, so
 * what a task holds does not grow with the runs. */
export type TaskResult = Omit<ProcessResult, 'maskDataUrl'> & { hasMask?: boolean; maskDataUrl?: string | null };

export function taskResultOf(reply: ProcessResult): TaskResult {
  const { maskDataUrl, ...kept } = reply;
  const result: TaskResult = { ...kept, hasMask: Boolean(maskDataUrl) };
  if (reply.format === 'jpg' && maskDataUrl) result.maskDataUrl = maskDataUrl;
  return result;
}

export type TaskStatus = 'idle' | 'processing' | 'completed' | 'error';

export interface ImageTask {
  id: string;
  fileName: string;
  filePath: string;
  status: TaskStatus;
  progress: number;
  settings: ProcessingSettings;
  thumbnail?: string;
  result?: TaskResult;
  error?: string;
}

export interface ModelState {
  exists: boolean;
  path: string;
  size: number;
  /** The backend holds the model loaded from `path`: runs can start. */
  loaded: boolean;
  /** init_model is running. */
  loading: boolean;
  downloading: boolean;
  /** The download waits for another window's download of the same model. */
  waiting: boolean;
  /** The download discarded a partial file the server would not continue and started afresh. */
  restarted: boolean;
  /** The whole file is on disk and being checked; a cancel no longer applies. */
  verifying: boolean;
  progress: number;
  bytesDownloaded: number;
  totalBytes: number;
  speed: number;
  error?: string;
}

export const DEFAULT_MODEL_STATE: ModelState = {
  exists: false,
  path: '',
  size: 0,
  loaded: false,
  loading: false,
  downloading: false,
  waiting: false,
  restarted: false,
  verifying: false,
  progress: 0,
  bytesDownloaded: 0,
  totalBytes: 0,
  speed: 0,
};

/** Renders the open view's composite as a data URL (empty when it cannot be drawn); `picture`,
 * the full-size result, takes the place of the view's smaller copy. `pixels`, where the view
 * has it, renders the same composite as samples (RGBA, not premultiplied, flattened onto white
 * `forJpeg`), or null when it cannot be drawn. */
export type ExportFn = ((mimeType: string, quality?: number, picture?: HTMLImageElement | HTMLCanvasElement) => string) & {
  pixels?: (forJpeg: boolean, picture?: HTMLImageElement | HTMLCanvasElement) => ImageData | null;
};

export interface AppState {
  tasks: ImageTask[];
  selectedTaskId: string | null;
  currentSettings: ProcessingSettings;
  appSettings: AppSettings;
  isProcessing: boolean;
  dragOver: boolean;
  modelStatus: ModelState;
  modelDialogOpen: boolean;
  exportFn: ExportFn | null;
  /** An export runs: from the click until its file is written or it has failed. */
  exporting: boolean;
}

export interface AppActions {
  addTasks: (tasks: ImageTask[]) => void;
  removeTask: (id: string) => void;
  selectTask: (id: string) => void;
  updateTask: (id: string, fields: Partial<ImageTask>) => void;
  updateTaskResult: (id: string, result: ProcessResult) => void;
  updateSettings: (fields: Partial<ProcessingSettings>) => void;
  updateAppSettings: (fields: Partial<AppSettings>) => void;
  setProcessing: (on: boolean) => void;
  setDragOver: (on: boolean) => void;
  clearCompleted: () => void;
  clearAll: () => void;
  setModelStatus: (fields: Partial<ModelState>) => void;
  setModelDialogOpen: (open: boolean) => void;
  setExportFn: (fn: ExportFn | null) => void;
  setExporting: (on: boolean) => void;
}

export type AppStore = AppState & AppActions;

/** Time in milliseconds, "-", and up to seven base-36 characters of a random number. */
export function newTaskId(): string {
  return `${Date.now()}-${Math.random().toString(36).substring(2, 9)}`;
}

export function initialState(): AppState {
  return {
    tasks: [],
    selectedTaskId: null,
    currentSettings: { ...DEFAULT_SETTINGS },
    appSettings: { ...DEFAULT_APP_SETTINGS, defaultSettings: { ...DEFAULT_SETTINGS } },
    isProcessing: false,
    dragOver: false,
    modelStatus: { ...DEFAULT_MODEL_STATE },
    modelDialogOpen: false,
    exportFn: null,
    exporting: false,
  };
}
