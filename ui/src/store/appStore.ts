// The interface's one store: tasks, selection, settings, preferences, the model's state as
// the interface sees it, and the preview's export function. Every action builds new records.
// The two settings records persist in local storage (read back member by member);
// everything else starts afresh.
import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import type { ProcessResult, ProcessingSettings } from '../bridge/types';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS, type AppSettings } from './settings';
import { isRecord, readAppSettings, readProcessingSettings, STORED_FIELD_WARNING } from './storedSettings';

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
 * the full-size result, takes the place of the view's smaller copy. */
export type ExportFn = (
  mimeType: string,
  quality?: number,
  picture?: HTMLImageElement | HTMLCanvasElement,
) => string;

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
}

export type AppStore = AppState & AppActions;

export const STORE_KEY = 'quorv-desktop-store';

type Persisted = Pick<AppState, 'appSettings' | 'currentSettings'>;

/** `base` with `fields` laid over it; a field given as undefined drops out of the record. */
function overlay<T extends object>(base: T, fields: Partial<T>): T {
  const out = { ...base } as Record<string, unknown>;
  for (const [k, v] of Object.entries(fields)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out as T;
}

/** The selection after `tasks` lost some entries: kept if its task remains, else the last task. */
function survivingSelection(tasks: ImageTask[], selected: string | null): string | null {
  if (selected !== null && tasks.some((t) => t.id === selected)) return selected;
  return tasks.length > 0 ? tasks[tasks.length - 1].id : null;
}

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
  };
}

function localStorageOrNull(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const NO_STORAGE = `本地存储不可用，设置不会保存 (${STORE_KEY})`;

// Unreadable entries read as absent (the defaults stay); a missing storage warns at each write.
const storage: PersistStorage<Persisted> = {
  getItem(name) {
    const raw = localStorageOrNull()?.getItem(name);
    if (raw == null) return null;
    try {
      return JSON.parse(raw) as StorageValue<Persisted>;
    } catch {
      return null;
    }
  },
  setItem(name, value) {
    const ls = localStorageOrNull();
    if (!ls) {
      console.warn(NO_STORAGE);
      return;
    }
    try {
      ls.setItem(name, JSON.stringify(value));
    } catch (err) {
      console.warn(NO_STORAGE, err);
    }
  },
  removeItem(name) {
    localStorageOrNull()?.removeItem(name);
  },
};

/** Lays a stored entry's two settings records over the initial state, member by member:
 * anything missing or invalid keeps its default and is named on the console. Nothing else in
 * the entry can reach the state. */
function mergeStored(stored: unknown, current: AppStore): AppStore {
  if (stored === undefined || stored === null) return current;
  const bad: string[] = [];
  const state = isRecord(stored) ? stored : {};
  const next = {
    ...current,
    appSettings: readAppSettings(state.appSettings, 'appSettings', bad),
    currentSettings: readProcessingSettings(state.currentSettings, 'currentSettings', bad),
  };
  for (const path of bad) console.warn(STORED_FIELD_WARNING, path);
  return next;
}

export const useAppStore = create<AppStore>()(
  persist(
    (set) => ({
      ...initialState(),
      addTasks: (tasks) =>
        set((s) => {
          const known = new Set(s.tasks.map((t) => t.id));
          const added: ImageTask[] = [];
          for (const t of tasks) {
            if (!known.has(t.id)) {
              known.add(t.id);
              added.push(t);
            }
          }
          return {
            tasks: [...s.tasks, ...added],
            selectedTaskId: s.selectedTaskId ?? added[0]?.id ?? null,
          };
        }),
      removeTask: (id) =>
        set((s) => {
          const tasks = s.tasks.filter((t) => t.id !== id);
          const selectedTaskId =
            s.selectedTaskId === id ? (tasks.length > 0 ? tasks[tasks.length - 1].id : null) : s.selectedTaskId;
          return { tasks, selectedTaskId };
        }),
      selectTask: (id) => set({ selectedTaskId: id }),
      updateTask: (id, fields) =>
        set((s) => ({ tasks: s.tasks.map((t) => (t.id === id ? overlay(t, fields) : t)) })),
      updateTaskResult: (id, result) =>
        set((s) => ({
          tasks: s.tasks.map((t) =>
            t.id === id ? { ...t, result: taskResultOf(result), status: 'completed' as const, progress: 100 } : t,
          ),
        })),
      updateSettings: (fields) => set((s) => ({ currentSettings: overlay(s.currentSettings, fields) })),
      updateAppSettings: (fields) => set((s) => ({ appSettings: { ...s.appSettings, ...fields } })),
      setProcessing: (on) => set({ isProcessing: on }),
      setDragOver: (on) => set({ dragOver: on }),
      clearCompleted: () =>
        set((s) => {
          const tasks = s.tasks.filter((t) => t.status !== 'completed');
          return { tasks, selectedTaskId: survivingSelection(tasks, s.selectedTaskId) };
        }),
      clearAll: () => set({ tasks: [], selectedTaskId: null }),
      setModelStatus: (fields) => set((s) => ({ modelStatus: overlay(s.modelStatus, fields) })),
      setModelDialogOpen: (open) => set({ modelDialogOpen: open }),
      setExportFn: (fn) => set({ exportFn: fn }),
    }),
    {
      name: STORE_KEY,
      version: 0,
      storage,
      partialize: (s): Persisted => ({ appSettings: s.appSettings, currentSettings: s.currentSettings }),
      merge: (stored, current) => mergeStored(stored, current),
    },
  ),
);

/** The selected task, or undefined. */
export const selectSelectedTask = (s: AppState): ImageTask | undefined =>
  s.tasks.find((t) => t.id === s.selectedTaskId);
