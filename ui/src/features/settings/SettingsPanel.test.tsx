// @vitest-environment jsdom
// The settings panel's controls: what each section shows, the custom size and the gradient.
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store/appStore';
import { flush } from '../../test/fakeShell';
import { shell, renderPanel, setUpSettingsPanel } from './settingsPanelTestKit';

setUpSettingsPanel();

describe('controls shown', () => {
  it.each([
    ['transparent', [], ['背景颜色', '选择背景图片', '渐变角度', '背景不透明度']],
    ['white', [], ['背景颜色', '选择背景图片', '渐变角度', '背景不透明度']],
    ['checkerboard', [], ['背景颜色', '选择背景图片', '渐变角度', '背景不透明度']],
    ['color', ['背景颜色', '背景不透明度'], ['选择背景图片', '渐变角度']],
    ['image', ['选择背景图片', '背景不透明度'], ['背景颜色', '渐变角度']],
    ['gradient', ['渐变角度', '起始色', '结束色', '背景不透明度'], ['背景颜色', '选择背景图片']],
  ] as const)('background %s', (bgType, shown, hidden) => {
    renderPanel({ bgType });
    const present = (name: string) =>
      screen.queryByLabelText(name) ?? screen.queryByRole('slider', { name }) ?? screen.queryByText(name);
    for (const name of shown) expect(present(name), name).not.toBeNull();
    for (const name of hidden) expect(present(name), name).toBeNull();
  });

  it.each([
    ['original', {}, false, false],
    ['a template', { targetWidth: 295, targetHeight: 413 }, false, true],
    ['custom', { targetWidth: 1000, targetHeight: 500 }, true, true],
  ])('size template %s', (_name, size, sizes, keepRatio) => {
    renderPanel(size);
    expect(screen.queryByLabelText('宽度 (px)') !== null).toBe(sizes);
    expect(screen.queryByLabelText('高度 (px)') !== null).toBe(sizes);
    expect(screen.queryByLabelText('保持宽高比 (等比缩放居中)') !== null).toBe(keepRatio);
  });

  it('the colour picker writes lower-case hex and shows it', () => {
    renderPanel({ bgType: 'color', bgColor: '#ffffff' });
    fireEvent.input(screen.getByLabelText('背景颜色'), { target: { value: '#12ab34' } });
    expect(useAppStore.getState().currentSettings.bgColor).toBe('#12ab34');
    expect(screen.getByText('#12ab34')).toBeInTheDocument();
  });

  it('the background image comes from the open dialog as a local-file URL', async () => {
    const answers: (() => unknown)[] = [() => null, () => ['/pics/bg one.jpg'], () => Promise.reject('dialog broke')];
    shell.on('plugin:dialog|open', () => answers.shift()!());
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderPanel({ bgType: 'image' });
    expect(screen.queryByText('已选择背景图片')).toBeNull();

    fireEvent.click(screen.getByText('选择背景图片'));
    await act(() => flush());
    expect(useAppStore.getState().currentSettings.bgImageUrl).toBeUndefined();
    expect(shell.callsOf('plugin:dialog|open')[0]).toEqual({
      options: { multiple: false, filters: [{ name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp'] }] },
    });

    fireEvent.click(screen.getByText('选择背景图片'));
    await act(() => flush());
    const url = 'quorv-file://localhost/' + encodeURIComponent('/pics/bg one.jpg');
    expect(useAppStore.getState().currentSettings.bgImageUrl).toBe(url);
    expect(screen.getByText('已选择背景图片')).toBeInTheDocument();

    fireEvent.click(screen.getByText('选择背景图片'));
    await act(() => flush());
    expect(useAppStore.getState().currentSettings.bgImageUrl).toBe(url);
    expect(warn).toHaveBeenCalledWith('Failed to pick background image:', 'dialog broke');
    warn.mockRestore();
  });

  it('the gear button opens the preferences', () => {
    const open = vi.fn();
    renderPanel({}, open);
    fireEvent.click(screen.getByTitle('偏好设置'));
    expect(open).toHaveBeenCalledOnce();
  });
});

describe('custom size', () => {
  it('a restored 1000 x 500 keeps its proportions; the lock button turns them loose', () => {
    renderPanel({ targetWidth: 1000, targetHeight: 500 });
    const width = screen.getByLabelText('宽度 (px)');
    fireEvent.change(width, { target: { value: '1200' } });
    expect(useAppStore.getState().currentSettings).toMatchObject({ targetWidth: 1200, targetHeight: 600 });

    fireEvent.click(screen.getByTitle('解锁宽高比'));
    expect(screen.getByTitle('锁定宽高比')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('高度 (px)'), { target: { value: '12345' } });
    expect(useAppStore.getState().currentSettings).toMatchObject({ targetWidth: 1200, targetHeight: 10000 });
  });

  it('typed text that is empty or not a number changes nothing', () => {
    renderPanel({ targetWidth: 800, targetHeight: 600 });
    const width = screen.getByLabelText('宽度 (px)');
    fireEvent.change(width, { target: { value: '' } });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(800);
    fireEvent.change(width, { target: { value: '0' } });
    expect(useAppStore.getState().currentSettings).toMatchObject({ targetWidth: 1, targetHeight: 1 });
  });

  it('dragging across a field scrubs one unit per pixel', () => {
    renderPanel({ targetWidth: 800, targetHeight: 600 });
    const width = screen.getByLabelText('宽度 (px)');
    fireEvent.pointerDown(width, { clientX: 100, pointerId: 1 });
    fireEvent.pointerMove(width, { clientX: 137, pointerId: 1 });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(837);
    fireEvent.pointerMove(width, { clientX: -800, pointerId: 1 });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(1);
    fireEvent.pointerUp(width, { clientX: -800, pointerId: 1 });
    fireEvent.pointerMove(width, { clientX: 500, pointerId: 1 });
    expect(useAppStore.getState().currentSettings.targetWidth).toBe(1);
  });
});

describe('gradient controls', () => {
  it('the dial answers the keys and stores the end points', () => {
    renderPanel({ bgType: 'gradient' });
    const dial = screen.getByRole('slider', { name: '渐变角度' });
    expect(dial).toHaveAttribute('aria-valuenow', '0');
    const angle = () => screen.getByRole('slider', { name: '渐变角度' }).getAttribute('aria-valuenow');
    fireEvent.keyDown(dial, { key: 'ArrowRight' });
    expect(angle()).toBe('0');
    expect(useAppStore.getState().currentSettings.bgGradient).toMatchObject({ x1: 0.5, y1: 1, x2: 0.5, y2: 0 });
    fireEvent.keyDown(dial, { key: 'ArrowRight', shiftKey: true });
    expect(angle()).toBe('5');
    fireEvent.keyDown(dial, { key: 'ArrowLeft', shiftKey: true });
    fireEvent.keyDown(dial, { key: 'ArrowLeft', shiftKey: true });
    expect(angle()).toBe('355');
    expect(screen.getByText('355°')).toBeInTheDocument();
  });

  it('a colour chosen first stores black-to-colour stops left to right', () => {
    renderPanel({ bgType: 'gradient' });
    expect(screen.getByLabelText('起始色')).toHaveValue('#000000');
    expect(screen.getByLabelText('结束色')).toHaveValue('#ffffff');
    fireEvent.input(screen.getByLabelText('结束色'), { target: { value: '#FF8800' } });
    expect(useAppStore.getState().currentSettings.bgGradient).toEqual({
      type: 'linear',
      colorStops: [
        { offset: 0, color: '#000000' },
        { offset: 1, color: '#ff8800' },
      ],
      x1: 0,
      y1: 0,
      x2: 1,
      y2: 0,
    });
    expect(screen.getByRole('slider', { name: '渐变角度' })).toHaveAttribute('aria-valuenow', '90');
  });
});
