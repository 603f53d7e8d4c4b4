// The records that cross the bridge, in their JSON forms.

export type Mode = 'foreground' | 'background';
export type OutputFormat = 'png' | 'jpg' | 'webp';
export type BgType = 'transparent' | 'white' | 'color' | 'checkerboard' | 'image' | 'gradient';

import type { GradientSpec } from '../lib/gradient';

export type { ColorStop, GradientSpec } from '../lib/gradient';

/** The processing settings: what a run sends as `settings` (absent fields stay out of the JSON). */
export interface ProcessingSettings {
  mode: Mode;
  outputFormat: OutputFormat;
  quality: number;
  bgType: BgType;
  bgColor?: string;
  bgImageUrl?: string;
  bgOpacity?: number;
  targetWidth?: number;
  targetHeight?: number;
  maintainAspectRatio: boolean;
  bgGradient?: GradientSpec;
}

export interface ProcessResult {
  outputPath: string;
  width: number;
  height: number;
  format: string;
  fileSize: number;
  previewPath: string;
  maskDataUrl: string | null;
}

export interface ModelStatus {
  exists: boolean;
  path: string;
  size_bytes: number;
}

export interface ModelSource {
  id: string;
  name: string;
  description: string;
  url: string;
  default: boolean;
}

export interface DownloadProgress {
  bytes_downloaded: number;
  total_bytes: number;
  percentage: number;
  speed_mbps: number;
  eta_seconds: number;
}

/** What the download is doing besides receiving bytes ("model-download-stage"). */
export interface DownloadStage {
  stage: 'waiting' | 'restarted' | 'verifying';
}
