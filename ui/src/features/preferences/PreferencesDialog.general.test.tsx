// @vitest-environment jsdom
// The preferences dialog's general tab: the output folder, the switches and the reset.
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { type ProcessingSettings } from '../../bridge';
import { flush } from '../../test/fakeShell';
import { useAppStore } from '../../store/appStore';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { shell, show, outputDirField, switchOf, setUpPreferencesDialog } from './preferencesDialogTestKit';

setUpPreferencesDialog();

describe('general tab', () => {
  it('resets the preferences and the default settings but not the current settings', async () => {
    const store = useAppStore.getState();
    store.updateAppSettings({
      outputDir: '/data/out',
      autoExport: false,
      autoOverwrite: true,
      defaultSettings: { ...DEFAULT_SETTINGS, mode: 'background', outputFormat: 'webp', quality: 70, bgType: 'white' },
    });
    store.updateSettings({ outputFormat: 'jpg', quality: 60 });
    const current = useAppStore.getState().currentSettings;
    await show();
    expect(outputDirField().value).toBe('/data/out');
    expect(switchOf('自动导出')).toHaveAttribute('aria-checked', 'false');
    expect(switchOf('自动覆盖')).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByText('WEBP')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: '重置' }));
    expect(outputDirField().value).toBe('默认（应用数据目录）');
    expect(switchOf('自动导出')).toHaveAttribute('aria-checked', 'true');
    expect(switchOf('自动覆盖')).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByText('PNG')).toBeInTheDocument();
    expect(screen.getByText('保留主体')).toBeInTheDocument();
    const after = useAppStore.getState();
    expect(after.appSettings).toEqual({ outputDir: '', autoExport: true, autoOverwrite: false, defaultSettings: DEFAULT_SETTINGS });
    expect(after.currentSettings).toBe(current);
  });

  it('writes the switches', async () => {
    await show();
    await userEvent.click(switchOf('自动导出'));
    await userEvent.click(switchOf('自动覆盖'));
    expect(useAppStore.getState().appSettings).toMatchObject({ autoExport: false, autoOverwrite: true });
  });

  it.each<[string, Partial<ProcessingSettings>, string[]]>([
    ['the defaults', {}, ['保留主体', 'PNG', '95%', '透明']],
    ['background, jpg, white', { mode: 'background', outputFormat: 'jpg', quality: 80, bgType: 'white' }, ['保留背景', 'JPG', '80%', '白色']],
    ['a colour', { bgType: 'color' }, ['保留主体', 'PNG', '95%', '纯色']],
    ['an image background', { bgType: 'image' }, ['保留主体', 'PNG', '95%', '网格']],
    ['a checkerboard', { bgType: 'checkerboard' }, ['保留主体', 'PNG', '95%', '网格']],
  ])('shows the default settings as tiles: %s', async (_what, fields, values) => {
    useAppStore.getState().updateAppSettings({ defaultSettings: { ...DEFAULT_SETTINGS, ...fields } });
    await show();
    const tiles = ['模式', '格式', '质量', '背景'].map((label) => screen.getByText(label).nextSibling?.textContent);
    expect(tiles).toEqual(values);
  });

  it.each([
    ['a folder', () => '/data/out', '/data/out'],
    ['a cancelled dialog', () => null, '/before'],
    ['an empty answer', () => '', '/before'],
  ])('chooses the output folder: %s', async (_what, answer, outputDir) => {
    shell.on('select_output_dir', answer);
    useAppStore.getState().updateAppSettings({ outputDir: '/before' });
    await show();
    await userEvent.click(screen.getByTitle('选择目录'));
    await act(() => flush());
    expect(useAppStore.getState().appSettings.outputDir).toBe(outputDir);
    expect(outputDirField().value).toBe(outputDir);
  });

  it('warns when the folder dialog fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.on('select_output_dir', () => Promise.reject('no display'));
    await show();
    await userEvent.click(screen.getByTitle('选择目录'));
    await act(() => flush());
    expect(warn).toHaveBeenCalledWith('选择输出目录失败:', 'no display');
    expect(useAppStore.getState().appSettings.outputDir).toBe('');
  });
});
