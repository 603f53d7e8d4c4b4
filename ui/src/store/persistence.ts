// Where the two settings records persist: local storage, read back member by member. An entry
// that cannot be read, or a storage that is missing, never keeps the interface from starting.
import type { PersistStorage, StorageValue } from 'zustand/middleware';
import type { AppState, AppStore } from './state';
import { isRecord, readAppSettings, readProcessingSettings, STORED_FIELD_WARNING } from './storedSettings';

export const STORE_KEY = 'quorv-desktop-store';

export type Persisted = Pick<AppState, 'appSettings' | 'currentSettings'>;

function localStorageOrNull(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const NO_STORAGE = `本地存储不可用，设置不会保存 (${STORE_KEY})`;

// Unreadable entries read as absent (the defaults stay); a missing storage warns at each write.
export const storage: PersistStorage<Persisted> = {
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
export function mergeStored(stored: unknown, current: AppStore): AppStore {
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
