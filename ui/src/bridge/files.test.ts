// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { fullSizeOfAnswer, toBoundedDisplayUrl, toDisplayUrl, toFittedDisplayUrl } from './files';

beforeEach(() => {
  installFakeShell();
});

describe('display URLs of paths', () => {
  it.each([
    ['/p/a.png', 4_194_304, 'quorv-file://localhost/%2Fp%2Fa.png?max-pixels=4194304'],
    ['/p/what?.png', 100.7, 'quorv-file://localhost/%2Fp%2Fwhat%3F.png?max-pixels=100'],
    ['data:image/png;base64,AA', 10, 'data:image/png;base64,AA'],
    ['https://x/a.png', 10, 'https://x/a.png'],
    ['', 10, ''],
  ])('%s bounded by %d pixels is %s', (path, max, url) => {
    expect(toBoundedDisplayUrl(path, max)).toBe(url);
  });

  it('the unbounded URL carries no bound', () => {
    expect(toDisplayUrl('/p/a.png')).toBe('quorv-file://localhost/%2Fp%2Fa.png');
  });
});

describe('fitted copies of pictures', () => {
  it.each([
    ['/p/a.png', 2048, 'quorv-file://localhost/%2Fp%2Fa.png?fit=2048'],
    ['/p/what?.jpg', 100.7, 'quorv-file://localhost/%2Fp%2Fwhat%3F.jpg?fit=100'],
  ])('%s fitted into %d px is %s', (path, side, url) => {
    expect(toFittedDisplayUrl(path, side)).toBe(url);
  });

  it.each([
    [{ 'X-Picture-Width': '8000', 'X-Picture-Height': '6000' }, { width: 8000, height: 6000 }],
    [{ 'x-picture-width': ' 12 ', 'x-picture-height': '1' }, { width: 12, height: 1 }],
    // Served as it is: the picture's own size holds.
    [{}, null],
    [{ 'X-Picture-Width': '8000' }, null],
    [{ 'X-Picture-Width': '0', 'X-Picture-Height': '6000' }, null],
    [{ 'X-Picture-Width': '-5', 'X-Picture-Height': '6000' }, null],
    [{ 'X-Picture-Width': '1e3', 'X-Picture-Height': '6000' }, null],
    [{ 'X-Picture-Width': '80.5', 'X-Picture-Height': '6000' }, null],
    [{ 'X-Picture-Width': '99999999999', 'X-Picture-Height': '6000' }, null],
  ])('headers %o give the whole size %o', (headers, size) => {
    expect(fullSizeOfAnswer(new Headers(headers))).toEqual(size);
  });
});
