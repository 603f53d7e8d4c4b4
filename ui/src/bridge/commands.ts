// Typed wrappers of the backend's commands and events. Every call rejects with the
// backend's error text.
import { CONTRACT } from './contract';
import { invoke, listen, type ShellEvent, type UnlistenFn } from './shell';
import type {
  DownloadProgress,
  DownloadStage,
  ModelSource,
  ModelStatus,
  ProcessResult,
  ProcessingSettings,
} from './types';

export const MODEL_DOWNLOAD_PROGRESS = CONTRACT.events.downloadProgress;
export const MODEL_DOWNLOAD_COMPLETE = CONTRACT.events.downloadComplete;
export const MODEL_DOWNLOAD_STAGE = CONTRACT.events.downloadStage;

type PageCommand = Extract<(typeof CONTRACT.commands)[number], { page: string }>;

/** The backend's commands that the page calls, keyed by the wrapper below that calls each: the
 * commands of the contract shared with the backend (contract/contract.json) that name one. */
export const COMMANDS = Object.fromEntries(
  CONTRACT.commands.flatMap((c) => ('page' in c ? [[c.page, c.name]] : [])),
) as { readonly [C in PageCommand as C['page']]: C['name'] };

export type CommandName = (typeof COMMANDS)[keyof typeof COMMANDS];

const call = <T>(name: CommandName, args?: Record<string, unknown>) => invoke<T>(name, args);

export const checkModel = () => call<ModelStatus>(COMMANDS.checkModel);
export const initModel = (modelPath: string) =>
  call<void>(COMMANDS.initModel, { modelPath, provider: 'coreml' });
export const getModelDir = () => call<string>(COMMANDS.getModelDir);
export const getModelSources = () => call<ModelSource[]>(COMMANDS.getModelSources);
export const downloadModel = (sourceUrl: string) => call<string>(COMMANDS.downloadModel, { sourceUrl });
export const cancelDownload = () => call<void>(COMMANDS.cancelDownload);

export const generateThumbnail = (path: string, maxSize: number) =>
  call<string>(COMMANDS.generateThumbnail, { params: { path, max_size: maxSize } });

export type ProcessParams = { filePath: string; settings: ProcessingSettings } & Record<string, unknown>;

export const processImage = (params: ProcessParams) =>
  call<ProcessResult>(COMMANDS.processImage, { params });

export const selectOutputDir = () => call<string | null>(COMMANDS.selectOutputDir);
export const openInFolder = (path: string) => call<void>(COMMANDS.openInFolder, { path });
export const readFileAsDataUrl = (path: string) => call<string>(COMMANDS.readFileAsDataUrl, { path });
export const exportImageDialog = (sourcePath: string) =>
  call<string>(COMMANDS.exportImageDialog, { sourcePath });
/** `format` "webp": the file is written as WebP, a PNG data URL re-encoded by the backend. */
export const saveDataUrl = (dataUrl: string, suggestedName: string, format?: 'webp') =>
  call<string>(
    COMMANDS.saveDataUrl,
    format ? { dataUrl, suggestedName, format } : { dataUrl, suggestedName },
  );

/** Where the page posts bytes for a later command (a script message carries no bytes). */
const STAGE_URL = 'quorv://localhost/.stage';

/** A composite's samples (8-bit RGBA, not premultiplied; flattened already for "jpg"), saved
 * by the backend's own encoders in `format` where the user chooses. The samples cross as the
 * body of a request to the app's own scheme, which answers the token the command takes them by. */
export async function saveComposite(
  pixels: ImageData,
  suggestedName: string,
  format: 'png' | 'jpg' | 'webp',
): Promise<string> {
  const staged = await fetch(STAGE_URL, { method: 'POST', body: pixels.data });
  if (!staged.ok) throw new Error(`the composite's samples were refused: ${staged.status} ${staged.statusText}`);
  const samples = await staged.text();
  return call<string>(COMMANDS.saveComposite, {
    suggestedName,
    format,
    width: pixels.width,
    height: pixels.height,
    samples,
  });
}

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
