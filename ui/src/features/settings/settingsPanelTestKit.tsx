// The settings panel's test set-up: a fake shell with the model loaded, task and result
// records, and a process_image handler the test answers.
import { render } from '@testing-library/react';
import { beforeAll, beforeEach } from 'vitest';
import type { ProcessResult, ProcessingSettings } from '../../bridge/types';
import { TooltipProvider } from '../../components/ui/tooltip';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { installFakeShell, type FakeShell } from '../../test/fakeShell';
import { installPointerEvent } from '../../test/pointerEvents';
import { SettingsPanel } from './SettingsPanel';

export let shell: FakeShell;

export function task(id: string, fields: Partial<ImageTask> = {}): ImageTask {
  return {
    id,
    fileName: `${id}.png`,
    filePath: `/pics/${id}.png`,
    status: 'idle',
    progress: 0,
    settings: { ...DEFAULT_SETTINGS },
    ...fields,
  };
}

export function result(name: string, fields: Partial<ProcessResult> = {}): ProcessResult {
  return {
    outputPath: `/out/${name}_matting.png`,
    width: 640,
    height: 480,
    format: 'png',
    fileSize: 1536,
    previewPath: `/out/${name}_preview.png`,
    maskDataUrl: 'data:image/png;base64,',
    ...fields,
  };
}

export function renderPanel(settings: Partial<ProcessingSettings> = {}, onOpenPreferences = () => {}) {
  useAppStore.setState({ currentSettings: { ...DEFAULT_SETTINGS, ...settings } });
  return render(
    <TooltipProvider>
      <SettingsPanel onOpenPreferences={onOpenPreferences} />
    </TooltipProvider>,
  );
}

/** A process_image handler whose replies the test releases one by one. */
export function deferredRuns() {
  const pending: { path: string; resolve: (r: ProcessResult) => void; reject: (e: unknown) => void }[] = [];
  shell.on('process_image', (args) => {
    const params = args.params as { filePath: string };
    return new Promise((resolve, reject) => pending.push({ path: params.filePath, resolve, reject }));
  });
  return pending;
}

export const statuses = () => useAppStore.getState().tasks.map((t) => t.status);

/** Before the calling file's tests: pointer events, a fake shell and a loaded model. */
export function setUpSettingsPanel() {
  beforeAll(() => {
    installPointerEvent();
  });

  beforeEach(() => {
    shell = installFakeShell();
    // A run's written preview is fetched before its result is taken; here it is never there.
    shell.unlisted = 404;
    // Runs need the model in memory (see 'without a loaded model').
    useAppStore.getState().setModelStatus({ exists: true, loaded: true, path: '/m/model.onnx' });
  });
}
