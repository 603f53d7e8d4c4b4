// @vitest-environment jsdom
// The model dialog with no model yet: the sources, the choice among them and closing.
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { useAppStore } from '../../store/appStore';
import { SOURCES, shell, show, radio, setUpModelDialog } from './modelDialogTestKit';

setUpModelDialog();

describe('missing model', () => {
  it('lists the sources, pre-selects the default one and downloads from it', async () => {
    await show();
    expect(screen.getByText('需要下载 AI 模型')).toBeInTheDocument();
    expect(screen.getByText('首次使用需要下载 BiRefNet 模型（约 900 MB）')).toBeInTheDocument();
    expect(screen.getByText('模型: birefnet.onnx (FP32)')).toBeInTheDocument();
    expect(screen.getByText('大小: ~900 MB')).toBeInTheDocument();
    expect(screen.getAllByRole('radio').map((r) => r.textContent)).toEqual([
      'ModelScope魔搭社区，国内可直接访问',
      'HuggingFace海外源，需科学上网',
      'HF MirrorHuggingFace 国内镜像',
    ]);
    expect(radio('ModelScope')).toHaveAttribute('aria-checked', 'true');
    expect(shell.callsOf('get_model_sources')).toHaveLength(1);

    await userEvent.click(radio('HF Mirror'));
    expect(radio('HF Mirror')).toHaveAttribute('aria-checked', 'true');
    expect(radio('ModelScope')).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toEqual([{ sourceUrl: 'https://mirror.example/model.onnx' }]);
  });

  it.each([
    ['no source is marked default', () => SOURCES.map((s) => ({ ...s, default: false }))],
    ['the sources cannot be listed', () => Promise.reject('boom')],
  ])('starts nothing while no card is chosen: %s', async (_what, answer) => {
    shell.on('get_model_sources', answer);
    await show();
    for (const r of screen.queryAllByRole('radio')) expect(r).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toHaveLength(0);
    expect(useAppStore.getState().modelStatus.downloading).toBe(false);
  });

  it('downloads from a card chosen after an answer without a default', async () => {
    shell.on('get_model_sources', () => SOURCES.map((s) => ({ ...s, default: false })));
    await show();
    await userEvent.click(radio('HuggingFace'));
    await userEvent.click(screen.getByText('开始下载'));
    expect(shell.callsOf('download_model')).toEqual([{ sourceUrl: 'https://hf.example/model.onnx' }]);
  });

  it('closes on "稍后再说" and on Escape', async () => {
    await show();
    await userEvent.click(screen.getByText('稍后再说'));
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
    act(() => useAppStore.getState().setModelDialogOpen(true));
    await userEvent.keyboard('{Escape}');
    expect(useAppStore.getState().modelDialogOpen).toBe(false);
  });
});
