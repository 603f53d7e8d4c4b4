// @vitest-environment jsdom
// The preferences dialog against a fake shell: the version text and the tabs.
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { flush } from '../../test/fakeShell';
import { VERSION, shell, onOpenChange, show, tab, setUpPreferencesDialog } from './preferencesDialogTestKit';

setUpPreferencesDialog();

describe('version', () => {
  it.each([
    ['answered', () => '0.3.0', '版本 0.3.0'],
    ['failed', () => Promise.reject('Command plugin:app|version not allowed by ACL'), '版本 0.2.0'],
  ])('reads the version once when %s', async (_what, answer, shown) => {
    shell.on(VERSION, answer);
    const { setOpen } = await show(false);
    await setOpen(true);
    await userEvent.click(tab('关于'));
    expect(screen.getByText(shown)).toBeInTheDocument();
    await setOpen(false);
    await setOpen(true);
    expect(shell.callsOf(VERSION)).toHaveLength(1);
  });

  it('shows 0.2.0 until the shell answers', async () => {
    let answer!: (v: string) => void;
    shell.on(VERSION, () => new Promise<string>((res) => (answer = res)));
    await show();
    await userEvent.click(tab('关于'));
    expect(screen.getByText('版本 0.2.0')).toBeInTheDocument();
    await act(async () => {
      answer('0.3.0');
      await flush();
    });
    expect(screen.getByText('版本 0.3.0')).toBeInTheDocument();
    expect(screen.getByText('Powered by WebKitGTK + React')).toBeInTheDocument();
  });
});

describe('tabs', () => {
  it('opens on the general tab and shows the last chosen tab again on reopening', async () => {
    const { setOpen } = await show();
    expect(tab('通用')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('输出设置')).toBeInTheDocument();
    await userEvent.click(tab('模型'));
    expect(screen.getByText('模型管理')).toBeInTheDocument();
    await setOpen(false);
    expect(screen.queryByText('模型管理')).toBeNull();
    await setOpen(true);
    expect(tab('模型')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('模型管理')).toBeInTheDocument();
  });

  it('passes every request to close on to its owner', async () => {
    await show();
    await userEvent.keyboard('{Escape}');
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});
