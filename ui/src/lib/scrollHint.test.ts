import { describe, expect, it } from 'vitest';
import { scrollHintState } from './scrollHint';

// A panel of 800 px with a band of 40: with the band the column is 760 high.
describe('scrollHintState', () => {
  it.each([
    ['content shorter than the panel, no band', 0, 800, 800, 800, 'none'],
    ['content exactly the panel, no band', 0, 800, 800, 800, 'none'],
    ['taller content before the band is placed', 0, 800, 1050, 800, 'hint'],
    ['taller content with the band, at the top', 0, 760, 1050, 800, 'hint'],
    ['with the band, scrolled part way', 150, 760, 1050, 800, 'hint'],
    ['with the band, a pixel of rounding from the end', 289, 760, 1050, 800, 'room'],
    ['with the band, at the end: the band keeps its place', 290, 760, 1050, 800, 'room'],
    // Content 20 px taller than the column but not than the panel: the band goes, and the
    // column, 800 high again, holds it all; the answer does not turn over.
    ['content between the column and the panel, with the band', 0, 760, 780, 800, 'none'],
    ['the same content without the band', 0, 800, 800, 800, 'none'],
    ['content one pixel taller than the panel, with the band', 0, 760, 801, 800, 'hint'],
  ] as const)('%s', (_name, scrollTop, clientHeight, scrollHeight, room, want) => {
    expect(scrollHintState(scrollTop, clientHeight, scrollHeight, room)).toBe(want);
  });
});
