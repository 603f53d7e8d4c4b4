// Typed wrappers of the backend's commands and events. Every call rejects with the
// backend's error text.
import { invoke, listen, type ShellEvent, type UnlistenFn } from './shell';
import type {
  DownloadProgress,
  DownloadStage,
  ModelSource,
  ModelStatus,
  ProcessResult,
  ProcessingSettings,
} from './types';

export const MODEL_DOWNLOAD_PROGRESS = 'model-download-progress';
export const MODEL_DOWNLOAD_COMPLETE = 'model-download-complete';
export const MODEL_DOWNLOAD_STAGE = 'model-download-stage';

export const checkModel = () => invoke<ModelStatus>('check_model');
export const initModel = (modelPath: string) =>
  invoke<void>('init_model', { modelPath, provider: 'coreml' });
export const getModelDir = () => invoke<string>('get_model_dir');
export const getModelSources = () => invoke<ModelSource[]>('get_model_sources');
export const downloadModel = (sourceUrl: string) => invoke<string>('download_model', { sourceUrl });
export const cancelDownload = () => invoke<void>('cancel_download');

export const generateThumbnail = (path: string, maxSize: number) =>
  invoke<string>('generate_thumbnail', { params: { path, max_size: maxSize } });

export type ProcessParams = { filePath: string; settings: ProcessingSettings } & Record<string, unknown>;

export const processImage = (params: ProcessParams) =>
  invoke<ProcessResult>('process_image', { params });

export const selectOutputDir = () => invoke<string | null>('select_output_dir');
export const openInFolder = (path: string) => invoke<void>('open_in_folder', { path });
export const readFileAsDataUrl = (path: string) => invoke<string>('read_file_as_data_url', { path });
export const exportImageDialog = (sourcePath: string) =>
  invoke<string>('export_image_dialog', { sourcePath });
/** `format` "webp": the file is written as WebP, a PNG data URL re-encoded by the backend. */
export const saveDataUrl = (dataUrl: string, suggestedName: string, format?: 'webp') =>
  invoke<string>('save_data_url', format ? { dataUrl, suggestedName, format } : { dataUrl, suggestedName });

export const onDownloadProgress = (handler: (e: ShellEvent<DownloadProgress>) => void): Promise<UnlistenFn> =>
  listen<DownloadProgress>(MODEL_DOWNLOAD_PROGRESS, handler);
export const onDownloadComplete = (handler: (e: ShellEvent<ModelStatus>) => void): Promise<UnlistenFn> =>
  listen<ModelStatus>(MODEL_DOWNLOAD_COMPLETE, handler);
export const onDownloadStage = (handler: (e: ShellEvent<DownloadStage>) => void): Promise<UnlistenFn> =>
  listen<DownloadStage>(MODEL_DOWNLOAD_STAGE, handler);

/** The text of a rejection: its message where it carries one, else the value itself. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  if (err && typeof err === 'object' && 'message' in err && typeof err.message === 'string') {
    return err.message;
  }
  return String(err);
}
