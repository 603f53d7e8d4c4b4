// Byte counts as the interface shows them.

export const KIB = 1024;
export const MIB = 1024 * 1024;

/** Bytes below 1 KB as a whole number, KB with one decimal, from 1 MB on MB with two. */
export function formatFileSize(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(2)} MB`;
}
