// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

afterEach(() => vi.restoreAllMocks());

let broken = true;
function Fragile() {
  if (broken) throw new TypeError("Cannot read properties of null (reading 'color')");
  return <p>区域内容</p>;
}

it('a failing region shows its notice, its neighbours stay, and a retry draws it again', () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  broken = true;
  render(
    <div>
      <ErrorBoundary name="SettingsPanel">
        <Fragile />
      </ErrorBoundary>
      <p>旁边的区域</p>
    </div>,
  );
  expect(screen.getByRole('alert')).toHaveTextContent('此区域显示出错');
  expect(screen.getByText('旁边的区域')).toBeInTheDocument();
  expect(warn.mock.calls[0].slice(0, 2)).toEqual(['界面组件出错:', 'SettingsPanel']);

  broken = false;
  fireEvent.click(screen.getByText('重试'));
  expect(screen.queryByRole('alert')).toBeNull();
  expect(screen.getByText('区域内容')).toBeInTheDocument();
});
