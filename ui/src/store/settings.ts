// The processing settings, the preferences and the size templates, with their defaults.
import type { ProcessingSettings } from '../bridge/types';

export const DEFAULT_SETTINGS: ProcessingSettings = {
  mode: 'foreground',
  outputFormat: 'png',
  quality: 95,
  bgType: 'transparent',
  bgColor: '#ffffff',
  bgOpacity: 100,
  maintainAspectRatio: true,
};

export interface AppSettings {
  outputDir: string;
  autoExport: boolean;
  autoOverwrite: boolean;
  defaultSettings: ProcessingSettings;
}

export const DEFAULT_APP_SETTINGS: AppSettings = {
  outputDir: '',
  autoExport: true,
  autoOverwrite: false,
  defaultSettings: { ...DEFAULT_SETTINGS },
};

export interface SizeTemplate {
  id: string;
  label: string;
  width: number;
  height: number;
}

export const SIZE_TEMPLATES: readonly SizeTemplate[] = [
  { id: 'original', label: '原始尺寸', width: 0, height: 0 },
  { id: '一寸', label: '一寸 (25x35mm)', width: 295, height: 413 },
  { id: '小二寸', label: '小二寸 (33x48mm)', width: 390, height: 567 },
  { id: '二寸', label: '二寸 (35x49mm)', width: 413, height: 579 },
  { id: '大一寸', label: '大一寸 (33x48mm)', width: 390, height: 567 },
  { id: '五寸', label: '五寸 (5x3.5")', width: 1500, height: 1050 },
  { id: 'custom', label: '自定义', width: 0, height: 0 },
];

/** The template a settings record corresponds to: "original" without a target size, else the
 * first template of that exact size, else "custom". */
export function templateIdForSettings(s: Pick<ProcessingSettings, 'targetWidth' | 'targetHeight'>): string {
  if (s.targetWidth === undefined && s.targetHeight === undefined) return 'original';
  const hit = SIZE_TEMPLATES.find((t) => t.width === s.targetWidth && t.height === s.targetHeight);
  return hit ? hit.id : 'custom';
}
