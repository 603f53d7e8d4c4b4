// Reading the two stored settings records field by field. The stored entry may come from an
// older build or have been edited by hand: a member that is missing or holds no valid value
// takes its default, and each such member is named, so that one bad field never reaches a
// component (or a run) and the rest of the record is kept.
import type { BgType, GradientSpec, Mode, OutputFormat, ProcessingSettings } from '../bridge/types';
import { isValidTargetSize } from '../lib/targetSize';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS, type AppSettings } from './settings';

/** Console label of a stored member that was replaced by its default. */
export const STORED_FIELD_WARNING = '存储的设置项无效，已改用默认值:';

const MODES: readonly Mode[] = ['foreground', 'background'];
const FORMATS: readonly OutputFormat[] = ['png', 'jpg', 'webp'];
const BG_TYPES: readonly BgType[] = ['transparent', 'white', 'color', 'checkerboard', 'image', 'gradient'];
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

const oneOf =
  <T extends string>(values: readonly T[]) =>
  (v: unknown): v is T =>
    typeof v === 'string' && (values as readonly string[]).includes(v);
const wholeIn = (lo: number, hi: number) => (v: unknown): v is number =>
  typeof v === 'number' && Number.isInteger(v) && v >= lo && v <= hi;
const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';
const isString = (v: unknown): v is string => typeof v === 'string';
const isColor = (v: unknown): v is string => typeof v === 'string' && HEX_COLOR.test(v);
const isFraction = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 1;

function isGradient(v: unknown): v is GradientSpec {
  if (!isRecord(v) || v.type !== 'linear') return false;
  const stops = v.colorStops;
  if (!Array.isArray(stops) || stops.length < 2) return false;
  if (!stops.every((s) => isRecord(s) && isFraction(s.offset) && isColor(s.color))) return false;
  const points = [v.x1, v.y1, v.x2, v.y2];
  // The end points come together: all four or none.
  return points.every(isFraction) || points.every((p) => p === undefined);
}

type Check = (v: unknown) => boolean;

const REQUIRED: readonly [keyof ProcessingSettings, Check][] = [
  ['mode', oneOf(MODES)],
  ['outputFormat', oneOf(FORMATS)],
  ['quality', wholeIn(10, 100)],
  ['bgType', oneOf(BG_TYPES)],
  ['bgColor', isColor],
  ['bgOpacity', wholeIn(0, 100)],
  ['maintainAspectRatio', isBoolean],
];

// Absent is their default; a stored value that is not valid is dropped.
const OPTIONAL: readonly [keyof ProcessingSettings, Check][] = [
  ['bgImageUrl', isString],
  ['bgGradient', isGradient],
];

/** The target size is one setting: a stored pair that a run would refuse is dropped whole
 * (both members named), so that the image's own size applies. A side stored alone, which a
 * run ignores, is kept when it could be part of a valid size. */
function readTargetSize(raw: Record<string, unknown>, out: Record<string, unknown>, path: string, bad: string[]) {
  const w = raw.targetWidth;
  const h = raw.targetHeight;
  if (w === undefined && h === undefined) return;
  if (isValidTargetSize(w ?? 1, h ?? 1)) {
    if (w !== undefined) out.targetWidth = w;
    if (h !== undefined) out.targetHeight = h;
    return;
  }
  if (w !== undefined) bad.push(`${path}.targetWidth`);
  if (h !== undefined) bad.push(`${path}.targetHeight`);
}

/** A processing settings record from `raw`; `bad` receives the path of every member that took
 * its default. Members the record does not know are left out. */
export function readProcessingSettings(raw: unknown, path: string, bad: string[]): ProcessingSettings {
  if (!isRecord(raw)) {
    bad.push(path);
    return structuredClone(DEFAULT_SETTINGS);
  }
  const out: Record<string, unknown> = {};
  for (const [key, valid] of REQUIRED) {
    if (valid(raw[key])) {
      out[key] = raw[key];
    } else {
      out[key] = DEFAULT_SETTINGS[key];
      bad.push(`${path}.${key}`);
    }
  }
  readTargetSize(raw, out, path, bad);
  for (const [key, valid] of OPTIONAL) {
    if (raw[key] === undefined) continue;
    if (valid(raw[key])) out[key] = structuredClone(raw[key]);
    else bad.push(`${path}.${key}`);
  }
  return out as unknown as ProcessingSettings;
}

/** The preferences from `raw`, member by member, as readProcessingSettings does. */
export function readAppSettings(raw: unknown, path: string, bad: string[]): AppSettings {
  if (!isRecord(raw)) {
    bad.push(path);
    return { ...DEFAULT_APP_SETTINGS, defaultSettings: structuredClone(DEFAULT_SETTINGS) };
  }
  const pick = <K extends 'outputDir' | 'autoExport' | 'autoOverwrite'>(key: K, valid: Check): AppSettings[K] => {
    if (valid(raw[key])) return raw[key] as AppSettings[K];
    bad.push(`${path}.${key}`);
    return DEFAULT_APP_SETTINGS[key];
  };
  return {
    outputDir: pick('outputDir', isString),
    autoExport: pick('autoExport', isBoolean),
    autoOverwrite: pick('autoOverwrite', isBoolean),
    defaultSettings: readProcessingSettings(raw.defaultSettings, `${path}.defaultSettings`, bad),
  };
}
