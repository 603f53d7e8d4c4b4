export { exportResult, SETTINGS_PANEL_EXPORT, TASK_BAR_EXPORT, type ExportCaller } from './exportResult';
