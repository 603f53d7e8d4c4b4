// @vitest-environment jsdom
// Both export buttons while an export runs: busy and disabled until the save settles.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TooltipProvider } from '../../components/ui/tooltip';
import { ResultSection } from './ResultSection';
import { TaskBar } from '../tasks';
import { useAppStore, type ImageTask } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';

const task: ImageTask = {
  id: 't1',
  fileName: 'cat.png',
  filePath: '/in/cat.png',
  status: 'completed',
  progress: 100,
  settings: { ...DEFAULT_SETTINGS },
  result: {
    outputPath: '/out/cat_matting.png',
    width: 40,
    height: 30,
    format: 'png',
    fileSize: 10,
    previewPath: '/out/cat_preview.png',
  },
};

let shell: FakeShell;
let settle: { resolve: (path: string) => void; reject: (e: unknown) => void };

beforeEach(() => {
  shell = installFakeShell();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // A transparent background saves a copy of the written file: the save is the whole export.
  useAppStore.setState({
    tasks: [task],
    selectedTaskId: task.id,
    currentSettings: { ...DEFAULT_SETTINGS, bgType: 'transparent' },
  });
  shell.on('export_image_dialog', () => new Promise((resolve, reject) => (settle = { resolve, reject })));
});

function Views() {
  return (
    <TooltipProvider>
      <ResultSection />
      <TaskBar task={task} />
    </TooltipProvider>
  );
}

// The panel's button carries its name as text; the bar's has it as its title too.
const panelButton = () =>
  screen.getAllByRole('button').find((b) => !b.title && /另存为|正在导出/.test(b.textContent ?? ''))!;
const barButton = () => screen.getByTitle(/^(导出|正在导出\.\.\.)$/);

describe('an export in progress', () => {
  it.each([
    { from: 'the panel', button: panelButton, ends: 'written', end: () => settle.resolve('/saved/cat.png') },
    { from: 'the panel', button: panelButton, ends: 'failed', end: () => settle.reject('No path selected') },
    { from: 'the task bar', button: barButton, ends: 'written', end: () => settle.resolve('/saved/cat.png') },
    { from: 'the task bar', button: barButton, ends: 'failed', end: () => settle.reject('Failed to copy file: x') },
  ])('from $from shows both buttons busy until the save has $ends', async ({ button, end }) => {
    render(<Views />);
    expect(panelButton()).toHaveTextContent('另存为...');
    expect(barButton()).toHaveAttribute('title', '导出');

    fireEvent.click(button());
    await act(() => flush());
    expect(shell.callsOf('export_image_dialog')).toHaveLength(1);
    for (const b of [panelButton(), barButton()]) {
      expect(b).toBeDisabled();
      expect(b).toHaveAttribute('aria-busy', 'true');
    }
    expect(panelButton()).toHaveTextContent('正在导出...');
    expect(barButton()).toHaveAttribute('title', '正在导出...');
    // A click meanwhile starts no second export.
    fireEvent.click(panelButton());
    fireEvent.click(barButton());
    await act(() => flush());
    expect(shell.callsOf('export_image_dialog')).toHaveLength(1);

    await act(async () => {
      end();
      await flush();
    });
    for (const b of [panelButton(), barButton()]) {
      expect(b).toBeEnabled();
      expect(b).toHaveAttribute('aria-busy', 'false');
    }
    expect(panelButton()).toHaveTextContent('另存为...');
    expect(barButton()).toHaveAttribute('title', '导出');
  });
});
