import { describe, expect, it } from 'vitest';
import { formatDownloadSize, formatRemaining, formatSpeed, remainingSeconds } from './download';

describe('formatDownloadSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [900 * 1048576, '900.0 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatDownloadSize(bytes)).toBe(text);
  });
});

describe('formatSpeed', () => {
  it.each([
    [0.5, '512 KB/s'],
    [0.0001, '0 KB/s'],
    // Just under 1 MB/s rounds to 1024 KB/s rather than switching unit.
    [0.9999, '1024 KB/s'],
    [1, '1.0 MB/s'],
    [2.34, '2.3 MB/s'],
    [501.26, '501.3 MB/s'],
  ])('%d MB/s reads %s', (speed, text) => {
    expect(formatSpeed(speed)).toBe(text);
  });
});

describe('formatRemaining', () => {
  it.each([
    [0, '0秒'],
    [59, '59秒'],
    [60, '1分0秒'],
    [61, '1分1秒'],
    [3599, '59分59秒'],
    [3600, '1小时0分'],
    [3661, '1小时1分'],
    [90061, '25小时1分'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(formatRemaining(seconds)).toBe(text);
  });
});

describe('remainingSeconds', () => {
  const MB = 1048576;
  it.each([
    ['whole seconds are truncated', 900 * MB, 0, 2, 450],
    ['a fraction of a second is 0', 10 * MB, 10 * MB - 1, 1, 0],
    ['resumed bytes count as done', 900 * MB, 450 * MB, 1.5, 300],
    // The backend's count may pass its total (a percentage above 100).
    ['more bytes than the total give 0', 10 * MB, 12 * MB, 1, 0],
    ['a slow start gives a long time', 900 * MB, MB, 0.01, 89900],
  ])('%s', (_what, total, done, speed, seconds) => {
    expect(remainingSeconds(total, done, speed)).toBe(seconds);
  });
});
