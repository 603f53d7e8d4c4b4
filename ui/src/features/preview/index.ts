export { PreviewCanvas } from './PreviewCanvas';
