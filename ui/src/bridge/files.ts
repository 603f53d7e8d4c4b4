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

/** The shell's local-file URL of `path` asking for its picture's samples when the shell has
 * them at hand (a picture it has just written), else for the file as it is. */
export function toSamplesUrl(path: string): string {
  return `${convertFileSrc(path)}?samples`;
}

/** The content type of samples: width x height RGBA pixels, 8 bits, not premultiplied. */
const SAMPLES_TYPE = 'application/x-quorv-rgba';

export interface PictureSize {
  width: number;
  height: number;
}

/** The whole picture's size a fitted copy's answer gives, null when it gives none (the
 * picture came as it is) or a malformed one. */
export function fullSizeOfAnswer(headers: Headers): PictureSize | null {
  return sizeOfHeaders(headers, 'X-Picture-Width', 'X-Picture-Height');
}

function sizeOfHeaders(headers: Headers, widthName: string, heightName: string): PictureSize | null {
  const whole = (name: string): number | null => {
    const text = headers.get(name);
    return text !== null && /^[1-9]\d{0,8}$/.test(text.trim()) ? Number(text.trim()) : null;
  };
  const width = whole(widthName);
  const height = whole(heightName);
  return width !== null && height !== null ? { width, height } : null;
}

/** A picture as its samples: `data` holds width x height RGBA pixels, not premultiplied. */
export interface PictureSamples {
  width: number;
  height: number;
  data: Uint8ClampedArray<ArrayBuffer>;
}

/** A picture the program has just written (a run's preview), for the view to draw at once:
 * its samples when the shell still has them, which the page only copies into a canvas, where
 * the web view takes tens of milliseconds of the page's main thread to decode even an
 * 800 x 600 PNG; else the file as an image element, decoded when first drawn. Rejects with the
 * reason when the file cannot be read. */
export async function loadRecentPicture(path: string): Promise<PictureSamples | HTMLImageElement> {
  const response = await fetchOk(path, toSamplesUrl(path));
  if (response.headers.get('Content-Type') !== SAMPLES_TYPE) return imageOf(response, false);
  const shape = sizeOfHeaders(response.headers, 'X-Samples-Width', 'X-Samples-Height');
  const bytes = await response.arrayBuffer();
  if (!shape || bytes.byteLength !== shape.width * shape.height * 4) {
    throw `无法读取文件 ${path}: 像素数据不完整`;
  }
  return { ...shape, data: new Uint8ClampedArray(bytes) };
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

/** A picture file for the view: fitted into a `side` x `side` box by the shell when it is
 * larger, so the web view never decodes a large photo whole, with the whole picture's size
 * (the fitted copy's natural size is smaller). Decoded before it resolves, off the script
 * thread where the web view can. A file our decoders refuse rejects with their text. */
export async function loadFittedImage(
  path: string,
  side: number,
): Promise<{ image: HTMLImageElement; size: PictureSize }> {
  const response = await fetchOk(path, toFittedDisplayUrl(path, side));
  const image = await imageOf(response, true);
  return { image, size: fullSizeOfAnswer(response.headers) ?? { width: image.naturalWidth, height: image.naturalHeight } };
}

/** The answer to a local-file URL, or a rejection with the reason. Nothing is taken from a
 * cache: a run rewrites its files under the same names. */
async function fetchOk(path: string, source: string): Promise<Response> {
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
  return response;
}

/** The answer's picture as an image element, decoded before it resolves when `decode` is set
 * (off the script thread where the web view can), else when first drawn. */
async function imageOf(response: Response, decode: boolean): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(await response.blob());
  try {
    const image = await settledImage(url);
    if (decode && image.naturalWidth > 0) await image.decode().catch(() => {});
    return image;
  } finally {
    // The element keeps its own copy of the bytes; the blob is not needed any more.
    URL.revokeObjectURL(url);
  }
}
