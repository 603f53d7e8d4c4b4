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

/** The shell's local-file URL of `path` for a copy of the picture fitted into a `side` x `side`
 * box: the shell decodes a larger picture itself, off its main thread, and answers a small
 * copy with the whole picture's size in its headers; a picture that already fits comes as it is. */
export function toFittedDisplayUrl(path: string, side: number): string {
  return `${convertFileSrc(path)}?fit=${Math.floor(side)}`;
}

export interface PictureSize {
  width: number;
  height: number;
}

/** The whole picture's size a fitted copy's answer gives, null when it gives none (the
 * picture came as it is) or a malformed one. */
export function fullSizeOfAnswer(headers: Headers): PictureSize | null {
  const whole = (name: string): number | null => {
    const text = headers.get(name);
    return text !== null && /^[1-9]\d{0,8}$/.test(text.trim()) ? Number(text.trim()) : null;
  };
  const width = whole('X-Picture-Width');
  const height = whole('X-Picture-Height');
  return width !== null && height !== null ? { width, height } : null;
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
 * data URL that does not decode would. The picture is decoded when it is first drawn. */
export async function loadLocalImage(path: string): Promise<HTMLImageElement> {
  return (await fetchImage(path, convertFileSrc(path), false)).image;
}

/** A picture file for the view: fitted into a `side` x `side` box by the shell when it is
 * larger, so the web view never decodes a large photo whole, with the whole picture's size
 * (the fitted copy's natural size is smaller). Decoded before it resolves, off the script
 * thread where the web view can. A file our decoders refuse rejects with their text. */
export async function loadFittedImage(
  path: string,
  side: number,
): Promise<{ image: HTMLImageElement; size: PictureSize }> {
  const { image, headers } = await fetchImage(path, toFittedDisplayUrl(path, side), true);
  return { image, size: fullSizeOfAnswer(headers) ?? { width: image.naturalWidth, height: image.naturalHeight } };
}

async function fetchImage(
  path: string,
  source: string,
  decode: boolean,
): Promise<{ image: HTMLImageElement; headers: Headers }> {
  let response: Response;
  try {
    response = await fetch(source, { cache: 'no-store' });
  } catch (err) {
    throw `无法读取文件 ${path}: ${String(err)}`;
  }
  if (!response.ok) {
    // A refused picture's answer carries the decoder's text.
    const detail = await response.text().catch(() => '');
    throw `无法读取文件 ${path}: ${response.status} ${response.statusText}${detail ? ` (${detail})` : ''}`.trimEnd();
  }
  const url = URL.createObjectURL(await response.blob());
  try {
    const image = await settledImage(url);
    if (decode && image.naturalWidth > 0) await image.decode().catch(() => {});
    return { image, headers: response.headers };
  } finally {
    // The element keeps its own copy of the bytes; the blob is not needed any more.
    URL.revokeObjectURL(url);
  }
}
