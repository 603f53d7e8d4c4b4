// @vitest-environment jsdom
// The one handling of the download's events: what each leaves in the store, and leaving.
import { describe, expect, it } from 'vitest';
import { MODEL_DOWNLOAD_COMPLETE, MODEL_DOWNLOAD_PROGRESS, MODEL_DOWNLOAD_STAGE } from '../../bridge';
import { useAppStore, type ModelState } from '../../store/appStore';
import { flush, installFakeShell } from '../../test/fakeShell';
import { followDownloadEvents } from './downloadEvents';

const MB = 1048576;
const EVENTS = [MODEL_DOWNLOAD_PROGRESS, MODEL_DOWNLOAD_STAGE, MODEL_DOWNLOAD_COMPLETE];

describe('followDownloadEvents', () => {
  it.each<[string, string, unknown, Partial<ModelState>, Partial<ModelState>]>([
    [
      'progress',
      MODEL_DOWNLOAD_PROGRESS,
      { bytes_downloaded: 3 * MB, total_bytes: 6 * MB, percentage: 50, speed_mbps: 1.5, eta_seconds: 2 },
      { waiting: true },
      { downloading: true, waiting: false, bytesDownloaded: 3 * MB, totalBytes: 6 * MB, progress: 50, speed: 1.5 },
    ],
    ['waiting', MODEL_DOWNLOAD_STAGE, { stage: 'waiting' }, { downloading: true }, { waiting: true, downloading: true }],
    ['restarted', MODEL_DOWNLOAD_STAGE, { stage: 'restarted' }, { waiting: true }, { restarted: true, waiting: false }],
    ['verifying', MODEL_DOWNLOAD_STAGE, { stage: 'verifying' }, { downloading: true }, { verifying: true, downloading: true }],
    [
      'complete: in place, to be loaded by the reply',
      MODEL_DOWNLOAD_COMPLETE,
      { exists: true, path: '/m/model.onnx', size_bytes: 9 },
      { downloading: true, verifying: true, loaded: true, error: 'old' },
      {
        exists: true,
        path: '/m/model.onnx',
        size: 9,
        downloading: false,
        verifying: false,
        loading: true,
        loaded: false,
        progress: 100,
      },
    ],
  ])('%s', async (_what, event, payload, before, after) => {
    const shell = installFakeShell();
    useAppStore.getState().setModelStatus(before);
    const leave = followDownloadEvents();
    await flush();
    shell.emit(event, payload);
    expect(useAppStore.getState().modelStatus).toMatchObject(after);
    if (event === MODEL_DOWNLOAD_COMPLETE) expect(useAppStore.getState().modelStatus.error).toBeUndefined();
    leave();
  });

  it('leaves every event, also one whose subscription completes afterwards', async () => {
    const shell = installFakeShell();
    followDownloadEvents()();
    await flush();
    const leave = followDownloadEvents();
    await flush();
    for (const e of EVENTS) expect(shell.listenerCount(e)).toBe(1);
    leave();
    for (const e of EVENTS) expect(shell.listenerCount(e)).toBe(0);
    const before = useAppStore.getState().modelStatus;
    shell.emit(MODEL_DOWNLOAD_PROGRESS, { bytes_downloaded: 1, total_bytes: 2, percentage: 50, speed_mbps: 1, eta_seconds: 0 });
    expect(useAppStore.getState().modelStatus).toBe(before);
  });
});
