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

/** toDisplayUrl for a picture wanted only when it is cheap to decode: a local file's URL asks
 * the shell to answer only if the picture has at most `maxPixels` pixels (by its header), and
 * fails to load otherwise. Other URLs are returned as toDisplayUrl gives them. */
export function toBoundedDisplayUrl(path: string, maxPixels: number): string {
  const url = toDisplayUrl(path);
  return url.startsWith('quorv-file:') ? `${url}?max-pixels=${Math.floor(maxPixels)}` : url;
}
