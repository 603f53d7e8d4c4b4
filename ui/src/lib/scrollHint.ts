// The hint below a scrolling column: whether the column hides content below its fold, and
// whether the band that holds the hint has a place under the column.

/** Whether a scrolling column hides content below its fold (a pixel of rounding aside). */
export function hasMoreBelow(scrollTop: number, clientHeight: number, scrollHeight: number): boolean {
  return scrollHeight - (scrollTop + clientHeight) > 1;
}

/** "none": the content fits the room that the column and the band share, so no band; "room":
 * the band keeps its place under the column but is empty (the end is in view); "hint": the band
 * shows the hint. The band's own height never decides whether it is there: with the band, the
 * column's scroll height is its content's height or less than the room, so taking the band
 * away or putting it back does not turn the answer over. */
export type ScrollHintState = 'none' | 'room' | 'hint';

export function scrollHintState(
  scrollTop: number,
  clientHeight: number,
  scrollHeight: number,
  room: number,
): ScrollHintState {
  if (scrollHeight <= room) return 'none';
  return hasMoreBelow(scrollTop, clientHeight, scrollHeight) ? 'hint' : 'room';
}
