// Which files the interface takes as pictures, by extension (ASCII case ignored), as the
// contract shared with the backend lists them.
import { CONTRACT } from '../bridge/contract';

const extensionsWhere = (take: (row: (typeof CONTRACT.imageExtensions)[number]) => boolean) =>
  CONTRACT.imageExtensions.filter(take).map((row) => row.ext);

/** Photos the list takes, from the open dialog and from drops: what the backend decodes
 * (PNG, JPEG, WebP) and two formats that are listed but fail when run (BMP, GIF). */
export const LISTED_IMAGE_EXTENSIONS: readonly string[] = extensionsWhere((row) => row.listed);

/** Pictures the web view itself draws as a background image (no animated GIF). */
export const BACKGROUND_IMAGE_EXTENSIONS: readonly string[] = extensionsWhere((row) => row.background);

/** Whether the last extension of `path` is one of `extensions`. */
export function hasExtension(path: string, extensions: readonly string[]): boolean {
  const dot = path.lastIndexOf('.');
  if (dot < 0 || dot < Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))) return false;
  return extensions.includes(path.slice(dot + 1).toLowerCase());
}
