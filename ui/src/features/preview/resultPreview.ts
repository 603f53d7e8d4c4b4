// The preview of a run that has just answered, asked for at the reply itself, before the store
// and the view hear of the result: its fetch then overlaps the page's own work on the reply
// (the store, the list, the views), and the view built for that result takes it from here.
import { loadRecentPicture, type PictureSamples } from '../../bridge';

type RecentPicture = Promise<PictureSamples | HTMLImageElement>;

// One at most: a picture nobody took is dropped by the next run's.
let pending: { path: string; picture: RecentPicture } | null = null;

/** Starts loading the written preview at `path` for the view that will show it; resolves
 * once it has arrived or failed (the view reports a failure), or after `patience` ms. */
export async function prefetchResultPreview(path: string, patience: number): Promise<void> {
  const picture = loadRecentPicture(path);
  pending = { path, picture };
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([
    picture.then(
      () => {},
      () => {},
    ),
    new Promise<void>((resolve) => (timer = setTimeout(resolve, patience))),
  ]);
  clearTimeout(timer);
}

/** The preview at `path`: the one fetched at the reply when it is that file, else loaded now. */
export function takeResultPreview(path: string): RecentPicture {
  if (pending?.path === path) {
    const { picture } = pending;
    pending = null;
    return picture;
  }
  return loadRecentPicture(path);
}
