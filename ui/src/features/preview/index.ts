export { PreviewCanvas } from './PreviewCanvas';
export { EXPORT_LOG_PREFIX, exportResult, TASKBAR_EXPORT_LOG_PREFIX } from './exportResult';
