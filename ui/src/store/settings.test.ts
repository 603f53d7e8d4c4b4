import { describe, expect, it } from 'vitest';
import { SIZE_TEMPLATES, templateIdForSettings } from './settings';

describe('size templates', () => {
  it('labels and sizes in order', () => {
    expect(SIZE_TEMPLATES.map((t) => [t.id, t.label, t.width, t.height])).toEqual([
      ['original', '原始尺寸', 0, 0],
      ['一寸', '一寸 (25x35mm)', 295, 413],
      ['小二寸', '小二寸 (33x48mm)', 390, 567],
      ['二寸', '二寸 (35x49mm)', 413, 579],
      ['大一寸', '大一寸 (33x48mm)', 390, 567],
      ['五寸', '五寸 (5x3.5")', 1500, 1050],
      ['custom', '自定义', 0, 0],
    ]);
  });

  it.each([
    [{}, 'original'],
    [{ targetWidth: 390, targetHeight: 567 }, '小二寸'],
    [{ targetWidth: 1500, targetHeight: 1050 }, '五寸'],
    [{ targetWidth: 100, targetHeight: 567 }, 'custom'],
    [{ targetWidth: 390 }, 'custom'],
    [{ targetWidth: 0, targetHeight: 0 }, 'original'],
  ])('%j is %s', (s, id) => {
    expect(templateIdForSettings(s)).toBe(id);
  });
});
