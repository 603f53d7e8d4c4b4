import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS } from '../../store/settings';
import { useAppStore } from '../../store/appStore';
import { flush, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { addImageFiles, fileNameOf, isImagePath } from './addImageFiles';

describe('path rules', () => {
  it.each([
    ['C:\\pics\\Cat.JPG', 'Cat.JPG', true],
    ['D:/a/b.png', 'b.png', true],
    ['/home/u/x.jpeg', 'x.jpeg', true],
    ['/home/u/x.WebP', 'x.WebP', true],
    ['a.gif', 'a.gif', true],
    ['a.bmp', 'a.bmp', true],
    ['/notes.txt', 'notes.txt', false],
    ['/dir/', 'unknown', false],
    ['/img.png.txt', 'img.png.txt', false],
    ['/pngfile', 'pngfile', false],
  ])('%s: name %s, image %s', (path, name, image) => {
    expect(fileNameOf(path)).toBe(name);
    expect(isImagePath(path)).toBe(image);
  });
});

describe('addImageFiles', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    shell.on('generate_thumbnail', (a) => `data:image/png;base64,${(a.params as { path: string }).path}`);
  });
  afterEach(() => vi.restoreAllMocks());

  it('a text file dropped with two images adds the two images, in order, as idle tasks', async () => {
    useAppStore.getState().updateSettings({ bgType: 'white' });
    await addImageFiles(['C:\\pics\\Cat.JPG', '/x/readme.txt', 'D:/a/b.png']);
    const tasks = useAppStore.getState().tasks;
    expect(tasks.map((t) => [t.fileName, t.filePath, t.status, t.progress])).toEqual([
      ['Cat.JPG', 'C:\\pics\\Cat.JPG', 'idle', 0],
      ['b.png', 'D:/a/b.png', 'idle', 0],
    ]);
    expect(tasks[0].settings).toEqual({ ...DEFAULT_SETTINGS, bgType: 'white' });
    // A copy, not the store's record.
    expect(tasks[0].settings).not.toBe(useAppStore.getState().currentSettings);
    expect(useAppStore.getState().selectedTaskId).toBe(tasks[0].id);
  });

  it('only a text file changes nothing and asks nothing', async () => {
    await addImageFiles(['/x/readme.txt']);
    expect(useAppStore.getState().tasks).toEqual([]);
    expect(shell.calls).toEqual([]);
  });

  it('the same file twice gives two tasks with different ids', async () => {
    await addImageFiles(['/a.png', '/a.png']);
    const tasks = useAppStore.getState().tasks;
    expect(tasks).toHaveLength(2);
    expect(tasks[0].id).not.toBe(tasks[1].id);
  });

  it('quick thumbnails first, then generated ones strictly one after another', async () => {
    const pending: ((url: string) => void)[] = [];
    shell.on('generate_thumbnail', () => new Promise<string>((resolve) => pending.push(resolve)));
    const done = addImageFiles(['/a.png', '/b.png']);
    await flush();
    let tasks = useAppStore.getState().tasks;
    expect(tasks.map((t) => t.thumbnail)).toEqual([
      'quorv-file://localhost/' + encodeURIComponent('/a.png') + '?max-pixels=4194304',
      'quorv-file://localhost/' + encodeURIComponent('/b.png') + '?max-pixels=4194304',
    ]);
    // Only the first request is out.
    expect(shell.callsOf('generate_thumbnail')).toEqual([{ params: { path: '/a.png', max_size: 120 } }]);
    pending[0]('data:image/png;base64,A');
    await flush();
    expect(shell.callsOf('generate_thumbnail')).toHaveLength(2);
    pending[1]('data:image/png;base64,B');
    await done;
    tasks = useAppStore.getState().tasks;
    expect(tasks.map((t) => t.thumbnail)).toEqual(['data:image/png;base64,A', 'data:image/png;base64,B']);
  });

  it('a failed thumbnail keeps the quick one and warns; the next is still asked', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.on('generate_thumbnail', (a) => {
      const path = (a.params as { path: string }).path;
      if (path.endsWith('.gif')) throw '不支持的图片格式';
      return 'data:image/png;base64,ok';
    });
    await addImageFiles(['/anim.gif', '/b.png']);
    const tasks = useAppStore.getState().tasks;
    expect(tasks[0].thumbnail).toBe('quorv-file://localhost/' + encodeURIComponent('/anim.gif') + '?max-pixels=4194304');
    expect(tasks[1].thumbnail).toBe('data:image/png;base64,ok');
    expect(warn).toHaveBeenCalledWith('缩略图生成失败:', '/anim.gif', '不支持的图片格式');
  });

  it('a task removed before its thumbnail arrives stays removed', async () => {
    let release!: (url: string) => void;
    shell.on('generate_thumbnail', () => new Promise<string>((r) => (release = r)));
    const done = addImageFiles(['/a.png']);
    await flush();
    useAppStore.getState().clearAll();
    release('data:image/png;base64,late');
    await done;
    expect(useAppStore.getState().tasks).toEqual([]);
  });
});
