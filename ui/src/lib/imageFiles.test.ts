import { describe, expect, it } from 'vitest';
import { BACKGROUND_IMAGE_EXTENSIONS, hasExtension, LISTED_IMAGE_EXTENSIONS } from './imageFiles';

describe('hasExtension', () => {
  it.each([
    ['/p/a.png', true],
    ['/p/a.JPG', true],
    ['/p/a.jpeg', true],
    ['C:\\p\\a.WebP', true],
    ['/p/a.gif', true],
    ['/p/a.bmp', true],
    ['/p/a.tiff', false],
    ['/p/a.png.txt', false],
    ['/p/png', false],
    ['/p.png/readme', false],
    ['/p/a.', false],
    ['', false],
  ])('%s is a listed picture: %s', (path, want) => {
    expect(hasExtension(path, LISTED_IMAGE_EXTENSIONS)).toBe(want);
  });

  it('takes no GIF as a background picture', () => {
    expect(hasExtension('/p/a.gif', BACKGROUND_IMAGE_EXTENSIONS)).toBe(false);
    expect(hasExtension('/p/a.bmp', BACKGROUND_IMAGE_EXTENSIONS)).toBe(true);
  });
});
