import { convertFileSrc } from './shell';

/** A URL the web view can load for `path`: data and app URLs unchanged, a local path through
 * the shell's local-file URL, the path itself when that conversion fails. */
export function toDisplayUrl(path: string): string {
  if (!path) return '';
  if (path.startsWith('data:') || /^(quorv|quorv-file|https?):/i.test(path)) return path;
  try {
    return convertFileSrc(path);
  } catch {
    return path;
  }
}
