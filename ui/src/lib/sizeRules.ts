// The size template choice and the width/height lock of the settings panel, as pure steps:
// each takes the panel's size state and the current target size and gives the new state and
// the fields to write into the settings (a field given as undefined is removed). An edit
// never leaves a size that a run refuses: the edited side is lowered until the pair fits.
import { isValidTargetSize, largestFitting } from './targetSize';

/** A size template: its id and the size it sets (unused for "original" and "custom"). */
export interface SizeTemplateRow {
  id: string;
  width: number;
  height: number;
}

export const DEFAULT_WIDTH = 800;
export const DEFAULT_HEIGHT = 600;

export interface TargetSize {
  targetWidth?: number;
  targetHeight?: number;
}

export interface SizeState {
  templateId: string;
  locked: boolean;
  /** width / height kept while the lock is on */
  ratio: number;
}

export interface SizeStep {
  state: SizeState;
  patch: TargetSize;
}

const shownWidth = (s: TargetSize) => s.targetWidth ?? DEFAULT_WIDTH;
const shownHeight = (s: TargetSize) => s.targetHeight ?? DEFAULT_HEIGHT;

/** Nearest integer, halves upwards; never below 1 (the derived side has no limit of its own). */
const derivedSide = (x: number) => Math.max(1, Math.floor(x + 0.5));

/** The state at the panel's creation: the template the settings match, lock on. */
export function initialSizeState(s: TargetSize, templateId: string): SizeState {
  return { templateId, locked: true, ratio: shownWidth(s) / shownHeight(s) };
}

export function chooseTemplate(state: SizeState, s: TargetSize, t: SizeTemplateRow): SizeStep {
  const id = t.id;
  if (id === 'original') {
    return { state: { ...state, templateId: id }, patch: { targetWidth: undefined, targetHeight: undefined } };
  }
  if (id === 'custom') {
    const ratio = shownWidth(s) / shownHeight(s);
    const unset = s.targetWidth === undefined || s.targetHeight === undefined;
    const patch = unset ? { targetWidth: DEFAULT_WIDTH, targetHeight: DEFAULT_HEIGHT } : {};
    return { state: { ...state, templateId: id, ratio }, patch };
  }
  return { state: { ...state, templateId: id }, patch: { targetWidth: t.width, targetHeight: t.height } };
}

export function editWidth(state: SizeState, s: TargetSize, wanted: number): SizeStep {
  if (state.locked) {
    const heightOf = (w: number) => derivedSide(w / state.ratio);
    const n = largestFitting(wanted, (w) => isValidTargetSize(w, heightOf(w)));
    return {
      state: { ...state, templateId: 'custom' },
      patch: { targetWidth: n, targetHeight: heightOf(n) },
    };
  }
  const n = largestFitting(wanted, (w) => isValidTargetSize(w, shownHeight(s)));
  return { state: { ...state, templateId: 'custom', ratio: n / shownHeight(s) }, patch: { targetWidth: n } };
}

export function editHeight(state: SizeState, s: TargetSize, wanted: number): SizeStep {
  if (state.locked) {
    const widthOf = (h: number) => derivedSide(h * state.ratio);
    const n = largestFitting(wanted, (h) => isValidTargetSize(widthOf(h), h));
    return {
      state: { ...state, templateId: 'custom' },
      patch: { targetHeight: n, targetWidth: widthOf(n) },
    };
  }
  const n = largestFitting(wanted, (h) => isValidTargetSize(shownWidth(s), h));
  return { state: { ...state, templateId: 'custom', ratio: shownWidth(s) / n }, patch: { targetHeight: n } };
}

/** The lock button: takes the shown proportions, then turns the lock over. */
export function toggleLock(state: SizeState, s: TargetSize): SizeState {
  return { ...state, ratio: shownWidth(s) / shownHeight(s), locked: !state.locked };
}
