export { PreviewCanvas } from './PreviewCanvas';
export { prefetchResultPreview } from './resultPreview';
