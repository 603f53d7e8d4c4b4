// The product logo of the title bar. The layout waits for it to be decoded, so that its first
// frame already shows it instead of adding it a moment later.
export const LOGO_URL = '/logo.png';

let decoded: Promise<void> | null = null;

/** Resolves once the logo is decoded, or could not be; started once, early, at page load. */
export function logoDecoded(): Promise<void> {
  if (!decoded) {
    decoded = new Promise<void>((resolve) => {
      if (typeof Image === 'undefined') return resolve();
      const img = new Image();
      img.src = LOGO_URL;
      if (typeof img.decode !== 'function') return resolve();
      img.decode().then(
        () => resolve(),
        (err: unknown) => {
          console.warn('标志图片加载失败:', err);
          resolve();
        },
      );
    });
  }
  return decoded;
}
