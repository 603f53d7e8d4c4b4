// The model download's figures as the model dialog shows them: sizes, the average speed
// (reported in units of 1,048,576 bytes per second) and the time left.

import { KIB, MIB } from './format';

/** Bytes below 1 KB as a whole number, else KB or MB with one decimal. */
export function formatDownloadSize(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** A speed in MB/s: below 1 as whole KB/s, else MB/s with one decimal. */
export function formatSpeed(mbPerSecond: number): string {
  if (mbPerSecond < 1) return `${Math.round(mbPerSecond * 1024)} KB/s`;
  return `${mbPerSecond.toFixed(1)} MB/s`;
}

/** Whole seconds as seconds, minutes and seconds, or hours and minutes. */
export function formatRemaining(seconds: number): string {
  if (seconds < 60) return `${seconds}秒`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)}分${seconds % 60}秒`;
  return `${Math.floor(seconds / 3600)}小时${Math.floor((seconds % 3600) / 60)}分`;
}

/** Seconds left at the average speed (MB/s, above 0), never negative. */
export function remainingSeconds(totalBytes: number, bytesDownloaded: number, mbPerSecond: number): number {
  return Math.max(0, Math.floor((totalBytes - bytesDownloaded) / (mbPerSecond * MIB)));
}
