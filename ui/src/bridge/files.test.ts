// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import {
  fullSizeOfAnswer,
  loadRecentPicture,
  toBoundedDisplayUrl,
  toDisplayUrl,
  toFittedDisplayUrl,
} from './files';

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

describe('pictures just written', () => {
  const answer = (body: Uint8Array<ArrayBuffer>, init: ResponseInit) =>
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(body, init));
  const samples = (width: string, height: string) => ({
    'Content-Type': 'application/x-quorv-rgba',
    'X-Samples-Width': width,
    'X-Samples-Height': height,
  });

  it('come as their samples when the shell has them', async () => {
    const fetch = answer(new Uint8Array(2 * 3 * 4).fill(7), { headers: samples('2', '3') });
    const picture = await loadRecentPicture('/p/a_preview.png');
    expect(fetch).toHaveBeenCalledWith('quorv-file://localhost/%2Fp%2Fa_preview.png?samples', { cache: 'no-store' });
    expect(picture).not.toBeInstanceOf(HTMLImageElement);
    const { width, height, data } = picture as { width: number; height: number; data: Uint8ClampedArray };
    expect([width, height, data.length, data[5]]).toEqual([2, 3, 24, 7]);
  });

  it.each([
    ['no sample size', new Uint8Array(4), { 'Content-Type': 'application/x-quorv-rgba' }],
    ['too few bytes', new Uint8Array(7), samples('1', '2')],
    ['too many bytes', new Uint8Array(12), samples('1', '2')],
  ])('%s is refused', async (_what, body, headers) => {
    answer(body, { headers });
    await expect(loadRecentPicture('/p/a.png')).rejects.toBe('无法读取文件 /p/a.png: 像素数据不完整');
  });

  it("gives the reason when the file cannot be read", async () => {
    answer(new Uint8Array(0), { status: 404, statusText: 'Not Found' });
    await expect(loadRecentPicture('/p/a.png')).rejects.toBe('无法读取文件 /p/a.png: 404 Not Found');
  });
});
