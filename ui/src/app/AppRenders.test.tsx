// @vitest-environment jsdom
// While a hundred thumbnails arrive one by one, each arrival must not draw the whole window
// again: the views beside the list follow only their own inputs.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore, type ImageTask } from '../store/appStore';
import { task } from '../store/testTasks';
import { flush, installFakeShell } from '../test/fakeShell';
import App from './App';

const renders = vi.hoisted(() => ({ settings: 0, preview: [] as (string | undefined)[] }));

vi.mock('../features/settings', () => ({
  SettingsPanel: () => {
    renders.settings++;
    return null;
  },
}));
vi.mock('../features/preview', () => ({
  PreviewCanvas: ({ task: shown }: { task: ImageTask | undefined }) => {
    renders.preview.push(shown?.fileName);
    return null;
  },
}));

beforeEach(() => {
  const shell = installFakeShell();
  shell.on('check_model', () => ({ exists: false, path: '', size_bytes: null }));
  renders.settings = 0;
  renders.preview = [];
});

describe('drawing the window while the list changes', () => {
  it('a thumbnail arriving redraws neither the settings panel nor the preview; a selection redraws the preview', async () => {
    render(<App />);
    await act(() => flush(10));
    act(() => useAppStore.getState().addTasks([task('a'), task('b'), task('c')]));
    const settingsBefore = renders.settings;
    const previewBefore = renders.preview.length;
    expect(renders.preview.at(-1)).toBe('a.png');

    act(() => {
      for (const id of ['b', 'c']) useAppStore.getState().updateTask(id, { thumbnail: `data:image/png;base64,${id}` });
    });
    expect(screen.getByAltText('c.png')).toHaveAttribute('src', 'data:image/png;base64,c');
    expect(renders.settings).toBe(settingsBefore);
    expect(renders.preview).toHaveLength(previewBefore);

    fireEvent.click(screen.getByText('c.png'));
    expect(useAppStore.getState().selectedTaskId).toBe('c');
    expect(screen.getByText('c.png').closest('li')).toHaveAttribute('aria-current', 'true');
    expect(renders.preview.at(-1)).toBe('c.png');
    expect(renders.settings).toBe(settingsBefore);
  });
});
