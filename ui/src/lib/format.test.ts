import { describe, expect, it } from 'vitest';
import { formatFileSize } from './format';

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    // Just under a megabyte still reads as KB, rounded up in the last digit.
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [900 * 1048576, '900.00 MB'],
    // No GB unit: large files stay in MB.
    [3 * 1024 * 1048576, '3072.00 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
