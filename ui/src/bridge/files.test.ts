// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { toBoundedDisplayUrl, toDisplayUrl } from './files';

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
