// The result at its written size, for the composite: the written file itself where it keeps
// the cut-out's alpha (PNG, WebP), else (JPEG, flattened onto its background) the photograph
// with the run's mask, fitted as the run fitted it. Loaded through the local-file URL: the
// picture never travels as base64.
import { convertFileSrc } from '../bridge';
import type { ProcessingSettings } from '../bridge/types';
import type { TaskResult } from '../store/appStore';
import { applyMaskToImage, newCanvas, releaseCanvas, type ExportPicture } from '../canvas';
import { resultPlacement } from '../lib/resultLayout';

function loadImage(url: string, what: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    // The local-file URL is another origin; without CORS the composite could not be encoded.
    img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`${what} could not be loaded`));
    img.src = url;
  });
}

/** The full-size picture of `result`, run from `filePath` with `run`. */
export async function fullSizePicture(
  filePath: string,
  result: TaskResult,
  run: ProcessingSettings,
): Promise<ExportPicture> {
  if (result.format !== 'jpg') return loadImage(convertFileSrc(result.outputPath), 'the written result');
  if (!result.maskDataUrl) throw new Error('the result has no mask');
  const [photo, mask] = await Promise.all([
    loadImage(convertFileSrc(filePath), 'the photograph'),
    loadImage(result.maskDataUrl, 'the mask'),
  ]);
  if (photo.naturalWidth !== mask.naturalWidth || photo.naturalHeight !== mask.naturalHeight) {
    throw new Error('the photograph no longer matches the run');
  }
  const cut = applyMaskToImage(photo, mask, run.mode === 'background');
  const place = resultPlacement({ width: cut.width, height: cut.height }, run);
  const out = newCanvas(result.width, result.height);
  const ctx = out.getContext('2d');
  if (ctx) {
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(cut, place.x, place.y, place.width, place.height);
  }
  releaseCanvas(cut);
  return out;
}
