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

/** Resolves once the image has loaded or failed; a failed image is simply empty. */
function settledImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(img);
    img.src = url;
  });
}

/** A local image file as an image element, streamed through the shell's local-file URL: no
 * base64 text of the file crosses the bridge, and nothing is taken from a cache, since a run
 * rewrites its files under the same names. Rejects with the reason when the file cannot be
 * read; a file that is read but does not decode gives an empty image (natural size 0), as a
 * data URL that does not decode would. With `decode`, the picture is also decoded before the
 * promise resolves, off the script thread where the web view can. With `maxPixels`, the shell
 * answers only a picture of at most that many pixels by its header, without reading the rest:
 * anything else (a larger picture, a file that is no picture) rejects at once. */
export async function loadLocalImage(
  path: string,
  options: { decode?: boolean; maxPixels?: number } = {},
): Promise<HTMLImageElement> {
  const source = options.maxPixels === undefined ? convertFileSrc(path) : toBoundedDisplayUrl(path, options.maxPixels);
  let response: Response;
  try {
    response = await fetch(source, { cache: 'no-store' });
  } catch (err) {
    throw `无法读取文件 ${path}: ${String(err)}`;
  }
  if (!response.ok) throw `无法读取文件 ${path}: ${response.status} ${response.statusText}`.trimEnd();
  const url = URL.createObjectURL(await response.blob());
  try {
    const img = await settledImage(url);
    if (options.decode && img.naturalWidth > 0) await img.decode().catch(() => {});
    return img;
  } finally {
    // The element keeps its own copy of the bytes; the blob is not needed any more.
    URL.revokeObjectURL(url);
  }
}
