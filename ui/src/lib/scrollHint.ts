// Whether a scrolling column hides content below its fold (a pixel of rounding aside).
export function hasMoreBelow(scrollTop: number, clientHeight: number, scrollHeight: number): boolean {
  return scrollHeight - (scrollTop + clientHeight) > 1;
}
