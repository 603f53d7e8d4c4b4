// The interface's one store: tasks, selection, settings, preferences, the model's state as
// the interface sees it, and the preview's export function. Every action builds new records.
// The two settings records persist in local storage (read back member by member);
// everything else starts afresh.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { mergeStored, storage, STORE_KEY, type Persisted } from './persistence';
import { initialState, taskResultOf, type AppState, type AppStore, type ImageTask } from './state';

export {
  DEFAULT_MODEL_STATE,
  initialState,
  newTaskId,
  taskResultOf,
  type AppActions,
  type AppState,
  type AppStore,
  type ExportFn,
  type ImageTask,
  type ModelState,
  type TaskResult,
  type TaskStatus,
} from './state';
export { STORE_KEY } from './persistence';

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
      setExporting: (on) => set({ exporting: on }),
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
