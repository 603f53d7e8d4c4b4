// The preferences dialog's test set-up: a fake shell that tells the version, the dialog held
// as App holds it, and helpers to find its tabs and fields.
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { PreferencesDialog } from './PreferencesDialog';

export let shell: FakeShell;

export const VERSION = 'plugin:app|version';

/** The dialog as App holds it, with the open flag the test sets. */
function Host({ open }: { open: boolean }) {
  return <PreferencesDialog open={open} onOpenChange={onOpenChange} />;
}
export let onOpenChange: (open: boolean) => void;

export async function show(open = true) {
  onOpenChange = vi.fn();
  const view = render(<Host open={open} />);
  await act(() => flush());
  const setOpen = async (next: boolean) => {
    view.rerender(<Host open={next} />);
    await act(() => flush());
  };
  return { ...view, setOpen };
}

export const tab = (name: string) => screen.getByRole('tab', { name });
export const outputDirField = () => screen.getByLabelText('默认输出目录') as HTMLInputElement;
export const switchOf = (name: string) => screen.getByRole('switch', { name });

/** Before each test of the calling file: a fake shell that tells the version. */
export function setUpPreferencesDialog() {
  beforeEach(() => {
    shell = installFakeShell();
    shell.on(VERSION, () => '0.3.0');
  });

  afterEach(() => vi.restoreAllMocks());
}
