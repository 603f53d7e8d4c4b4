import { describe, expect, it } from 'vitest';
import { exportMimeType, exportQuality, suggestedExportName, type ExportFormat } from './exportNames';

describe('export names and encodings', () => {
  it.each<[string, ExportFormat, string]>([
    ['photo.final.png', 'jpg', 'photo.final_matting.jpg'],
    ['README', 'jpg', 'README_matting.jpg'],
    ['cat.jpeg', 'png', 'cat_matting.png'],
    ['.hidden', 'webp', '_matting.webp'],
    ['trailing.', 'png', 'trailing_matting.png'],
  ])('%s as %s is suggested as %s', (name, format, want) => {
    expect(suggestedExportName(name, format)).toBe(want);
  });

  it.each<[ExportFormat, string, number | undefined]>([
    ['png', 'image/png', undefined],
    ['jpg', 'image/jpeg', 0.95],
    ['webp', 'image/webp', 0.95],
  ])('%s: %s at quality %s', (format, mime, quality) => {
    expect(exportMimeType(format)).toBe(mime);
    expect(exportQuality(format)).toBe(quality);
  });
});
