// Names and encodings of an exported composite.
import { CONTRACT } from '../bridge/contract';

export type ExportFormat = 'png' | 'jpg' | 'webp';

/** The stem the backend gives a run's files: the file name without its last extension, where
 * a leading dot does not start one (".hidden" keeps its name); no name gives the fallback. */
export function outputStem(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  return stem || CONTRACT.outputNames.fallbackStem;
}

/** The output stem, then "_matting." and the format, as the backend names a run's output. */
export function suggestedExportName(fileName: string, format: ExportFormat): string {
  return `${outputStem(fileName)}${CONTRACT.outputNames.outputSuffix}.${format}`;
}

export function exportMimeType(format: ExportFormat): string {
  return format === 'jpg' ? 'image/jpeg' : `image/${format}`;
}

/** The encoder quality (0..1) of a composite; none for PNG. */
export function exportQuality(format: ExportFormat): number | undefined {
  return format === 'png' ? undefined : 0.95;
}

/** The MIME type a data URL declares (the text between "data:" and the first ";" or ","). */
export function dataUrlMime(url: string): string {
  if (!url.startsWith('data:')) return '';
  const rest = url.slice(5);
  const end = rest.search(/[;,]/);
  return end < 0 ? rest : rest.slice(0, end);
}

/** How a composite the view encoded as `givenMime` is saved as `format`: as it is, or with
 * the backend re-encoding it (a web view whose canvas cannot write WebP answers PNG). */
export type CompositeSave = { kind: 'asIs' } | { kind: 'backendWebp' } | { kind: 'refused'; reason: string };

export function compositeSave(format: ExportFormat, givenMime: string): CompositeSave {
  const wanted = exportMimeType(format);
  if (givenMime === wanted) return { kind: 'asIs' };
  if (format === 'webp' && givenMime === 'image/png') return { kind: 'backendWebp' };
  return { kind: 'refused', reason: `the view encoded ${givenMime || 'nothing'} instead of ${wanted}` };
}
