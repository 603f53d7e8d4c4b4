import { gradientInDocument } from '../../lib/previewBackground';
import { useAppStore } from '../../store/appStore';
import type { PreviewEngine } from './engine';

/** Applies the background of the settings as they are now. */
export function applyBackground(engine: PreviewEngine): void {
  const s = useAppStore.getState().currentSettings;
  const opacity = () => {
    if (s.bgOpacity !== undefined) engine.setBackgroundOpacity(s.bgOpacity);
  };
  switch (s.bgType) {
    case 'transparent':
      engine.clearBackground();
      break;
    case 'white':
      engine.setBackgroundSolidColor('#ffffff');
      engine.setBackgroundOpacity(100);
      break;
    case 'color':
      engine.setBackgroundSolidColor(s.bgColor || '#ffffff');
      opacity();
      break;
    case 'checkerboard':
      engine.setBackgroundCheckerboard();
      break;
    case 'image':
      if (!s.bgImageUrl) break;
      engine.setBackgroundImageFromUrl(s.bgImageUrl).catch((err) => console.warn('背景图片加载失败:', err));
      opacity();
      break;
    case 'gradient': {
      if (!s.bgGradient) break;
      const doc = engine.getDocumentSize();
      const g = gradientInDocument(s.bgGradient, doc.width, doc.height);
      if (!g) break;
      engine.setBackgroundLinearGradientPixels(g);
      opacity();
      break;
    }
  }
}
