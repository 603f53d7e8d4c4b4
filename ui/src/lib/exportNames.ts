// Names and encodings of an exported composite.

export type ExportFormat = 'png' | 'jpg' | 'webp';

/** The file name without its last extension, then "_matting." and the format. */
export function suggestedExportName(fileName: string, format: ExportFormat): string {
  const dot = fileName.lastIndexOf('.');
  const stem = dot >= 0 ? fileName.slice(0, dot) : fileName;
  return `${stem}_matting.${format}`;
}

export function exportMimeType(format: ExportFormat): string {
  return format === 'jpg' ? 'image/jpeg' : `image/${format}`;
}

/** The encoder quality (0..1) of a composite; none for PNG. */
export function exportQuality(format: ExportFormat): number | undefined {
  return format === 'png' ? undefined : 0.95;
}
