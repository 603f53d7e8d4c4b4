import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  compositeSave,
  dataUrlMime,
  exportMimeType,
  exportQuality,
  outputStem,
  suggestedExportName,
  type ExportFormat,
} from './exportNames';

describe('export names and encodings', () => {
  it.each<[string, ExportFormat, string]>([
    ['photo.final.png', 'jpg', 'photo.final_matting.jpg'],
    ['README', 'jpg', 'README_matting.jpg'],
    ['cat.jpeg', 'png', 'cat_matting.png'],
    ['.hidden', 'webp', '.hidden_matting.webp'],
    ['', 'png', 'output_matting.png'],
    ['trailing.', 'png', 'trailing_matting.png'],
  ])('%s as %s is suggested as %s', (name, format, want) => {
    expect(suggestedExportName(name, format)).toBe(want);
  });

  // The backend's own stem rule, with the cases its tests run too.
  const stems: [string, string][] = JSON.parse(
    readFileSync(new URL('../../../contract/output_stems.json', import.meta.url), 'utf8'),
  );
  it.each(stems)('%j has the stem %j, as the backend names it', (name, stem) => {
    expect(outputStem(name)).toBe(stem);
  });

  it.each<[ExportFormat, string, number | undefined]>([
    ['png', 'image/png', undefined],
    ['jpg', 'image/jpeg', 0.95],
    ['webp', 'image/webp', 0.95],
  ])('%s: %s at quality %s', (format, mime, quality) => {
    expect(exportMimeType(format)).toBe(mime);
    expect(exportQuality(format)).toBe(quality);
  });

  it.each<[string, string]>([
    ['data:image/png;base64,QUJD', 'image/png'],
    ['data:image/webp;base64,', 'image/webp'],
    ['data:,', ''],
    ['data:text/plain', 'text/plain'],
    ['DATA:image/png;base64,', ''],
  ])('%s declares %j', (url, mime) => {
    expect(dataUrlMime(url)).toBe(mime);
  });

  it.each<[ExportFormat, string, string]>([
    ['png', 'image/png', 'asIs'],
    ['jpg', 'image/jpeg', 'asIs'],
    ['webp', 'image/webp', 'asIs'],
    ['webp', 'image/png', 'backendWebp'],
    ['jpg', 'image/png', 'refused'],
    ['png', 'image/jpeg', 'refused'],
    ['webp', 'image/jpeg', 'refused'],
    ['png', '', 'refused'],
  ])('a %s export of a %j composite is saved %s', (format, given, kind) => {
    expect(compositeSave(format, given).kind).toBe(kind);
  });
});
