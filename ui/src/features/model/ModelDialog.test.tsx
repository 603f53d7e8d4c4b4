// @vitest-environment jsdom
// The model dialog's lifetime: its event subscriptions, and the self-close once the model is
// there.
import { act, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MODEL_DOWNLOAD_COMPLETE, MODEL_DOWNLOAD_PROGRESS } from '../../bridge';
import { flush } from '../../test/fakeShell';
import { useAppStore } from '../../store/appStore';
import { ModelDialog } from './ModelDialog';
import { MB, MODEL_PATH, progress, shell, show, emit, isOpen, setUpModelDialog } from './modelDialogTestKit';

setUpModelDialog();

describe('lifetime', () => {
  it('detaches both events when it goes, and a late event changes nothing', async () => {
    const view = await show();
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(1);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(1);
    view.unmount();
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(0);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(0);
    const before = useAppStore.getState().modelStatus;
    shell.emit(MODEL_DOWNLOAD_PROGRESS, progress(MB, 2 * MB, 1));
    shell.emit(MODEL_DOWNLOAD_COMPLETE, { exists: true, path: MODEL_PATH, size_bytes: 1 });
    expect(useAppStore.getState().modelStatus).toBe(before);
  });

  it('removes a subscription that completes after it has gone', async () => {
    const view = render(<ModelDialog />);
    view.unmount();
    await act(() => flush());
    expect(shell.listenerCount(MODEL_DOWNLOAD_PROGRESS)).toBe(0);
    expect(shell.listenerCount(MODEL_DOWNLOAD_COMPLETE)).toBe(0);
  });

  it('handles the events while closed', async () => {
    useAppStore.getState().setModelDialogOpen(false);
    await show();
    expect(isOpen()).toBe(false);
    emit(MODEL_DOWNLOAD_PROGRESS, progress(MB, 2 * MB, 1));
    expect(useAppStore.getState().modelStatus).toMatchObject({ downloading: true, progress: 50, bytesDownloaded: MB });
  });
});

describe('self-close', () => {
  beforeEach(() => vi.useFakeTimers());

  async function showReady() {
    act(() => useAppStore.getState().setModelStatus({ exists: true, loaded: true, path: MODEL_PATH }));
    return show();
  }

  it('closes 800 ms after the model is there', async () => {
    await showReady();
    act(() => vi.advanceTimersByTime(799));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
  });

  it('drops the timer when the model goes again', async () => {
    await showReady();
    act(() => vi.advanceTimersByTime(500));
    act(() => useAppStore.getState().setModelStatus({ exists: false }));
    act(() => vi.advanceTimersByTime(2000));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
  });

  it('drops the timer when the dialog closes first', async () => {
    await showReady();
    act(() => vi.advanceTimersByTime(500));
    act(() => within(screen.getByRole('dialog')).getByText('开始使用').click());
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
    act(() => useAppStore.getState().setModelDialogOpen(true));
    // Reopened: a fresh 800 ms, not the rest of the old timer.
    act(() => vi.advanceTimersByTime(400));
    expect(useAppStore.getState().modelDialogOpen).toBe(true);
    act(() => vi.advanceTimersByTime(400));
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
  });
});
