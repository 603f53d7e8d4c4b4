import { describe, expect, it } from 'vitest';
import { SIZE_TEMPLATES, templateIdForSettings } from '../store/settings';
import * as rules from './sizeRules';
import { editHeight, editWidth, toggleLock, type SizeState, type TargetSize } from './sizeRules';
import { isValidTargetSize } from './targetSize';

const initialSizeState = (s: TargetSize) => rules.initialSizeState(s, templateIdForSettings(s));
const chooseTemplate = (state: SizeState, s: TargetSize, id: string) =>
  rules.chooseTemplate(state, s, SIZE_TEMPLATES.find((t) => t.id === id)!);

/** Applies a step's patch as the store does: undefined removes the field. */
function apply(s: TargetSize, patch: TargetSize): TargetSize {
  const out: Record<string, number | undefined> = { ...s };
  for (const [k, v] of Object.entries(patch)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out;
}

describe('size templates', () => {
  it('custom from the defaults gives 800 x 600 at 4/3; width 1000 then gives 750', () => {
    let size: TargetSize = {};
    let state = initialSizeState(size);
    expect(state).toEqual({ templateId: 'original', locked: true, ratio: 4 / 3 });
    let step = chooseTemplate(state, size, 'custom');
    size = apply(size, step.patch);
    state = step.state;
    expect(size).toEqual({ targetWidth: 800, targetHeight: 600 });
    expect(state.ratio).toBe(4 / 3);
    step = editWidth(state, size, 1000);
    expect(apply(size, step.patch)).toEqual({ targetWidth: 1000, targetHeight: 750 });
  });

  it('一寸 then custom keeps 295 x 413 and locks to it', () => {
    let size: TargetSize = {};
    let state = initialSizeState(size);
    let step = chooseTemplate(state, size, '一寸');
    size = apply(size, step.patch);
    state = step.state;
    expect(size).toEqual({ targetWidth: 295, targetHeight: 413 });
    expect(state.ratio).toBe(4 / 3); // a template leaves the ratio alone
    step = chooseTemplate(state, size, 'custom');
    expect(apply(size, step.patch)).toEqual({ targetWidth: 295, targetHeight: 413 });
    expect(step.state).toEqual({ templateId: 'custom', locked: true, ratio: 295 / 413 });
  });

  it('original removes both sides', () => {
    const size = { targetWidth: 390, targetHeight: 567 };
    const step = chooseTemplate(initialSizeState(size), size, 'original');
    expect(apply(size, step.patch)).toEqual({});
    expect(step.state.templateId).toBe('original');
  });

  it('a restored size shows its first matching template, or custom', () => {
    expect(initialSizeState({ targetWidth: 390, targetHeight: 567 }).templateId).toBe('小二寸');
    expect(initialSizeState({ targetWidth: 1000, targetHeight: 500 }).templateId).toBe('custom');
  });
});

describe('locked and unlocked edits', () => {
  it.each([
    ['restored 1000 x 500, width 1200', { targetWidth: 1000, targetHeight: 500 }, 'w', 1200, { targetWidth: 1200, targetHeight: 600 }],
    ['4/3, height 10000 has no upper limit', { targetWidth: 800, targetHeight: 600 }, 'h', 10000, { targetWidth: 13333, targetHeight: 10000 }],
    ['1/2, width 1', { targetWidth: 100, targetHeight: 200 }, 'w', 1, { targetWidth: 1, targetHeight: 2 }],
    ['1/4, height 1 stays at least 1', { targetWidth: 100, targetHeight: 400 }, 'h', 1, { targetWidth: 1, targetHeight: 1 }],
    ['1/2, width 10000 derives 20000', { targetWidth: 100, targetHeight: 200 }, 'w', 10000, { targetWidth: 10000, targetHeight: 20000 }],
    ['halves round upwards', { targetWidth: 3, targetHeight: 2 }, 'h', 1, { targetWidth: 2, targetHeight: 1 }],
    // A pair a run would refuse (more than 2^28 pixels) is never written: the edited side is
    // lowered to the largest that gives a pair a run accepts.
    ['1/4, width 10000 is lowered to 8192 x 32768', { targetWidth: 100, targetHeight: 400 }, 'w', 10000,
      { targetWidth: 8192, targetHeight: 32768 }],
    ['1/10000, width 10000 is lowered to 163', { targetWidth: 1, targetHeight: 10000 }, 'w', 10000,
      { targetWidth: 163, targetHeight: 1630000 }],
    ['10000/1, height 10000 is lowered to 163', { targetWidth: 10000, targetHeight: 1 }, 'h', 10000,
      { targetWidth: 1630000, targetHeight: 163 }],
    ['1/1, height 10000 fits', { targetWidth: 500, targetHeight: 500 }, 'h', 10000,
      { targetWidth: 10000, targetHeight: 10000 }],
  ] as const)('%s', (_name, size, side, n, want) => {
    const state = initialSizeState(size);
    const step = side === 'w' ? editWidth(state, size, n) : editHeight(state, size, n);
    expect(apply(size, step.patch)).toEqual(want);
    expect(step.state.templateId).toBe('custom');
  });

  it('unlocked edits write one side and take the new proportions', () => {
    let size: TargetSize = { targetWidth: 800, targetHeight: 600 };
    let state = toggleLock(initialSizeState(size), size);
    expect(state.locked).toBe(false);
    let step = editWidth(state, size, 1200);
    expect(step.patch).toEqual({ targetWidth: 1200 });
    expect(step.state.ratio).toBe(2);
    size = apply(size, step.patch);
    state = step.state;
    step = editHeight(state, size, 400);
    expect(step.patch).toEqual({ targetHeight: 400 });
    expect(step.state.ratio).toBe(3);
    // Locking again takes the shown proportions.
    size = apply(size, step.patch);
    state = toggleLock(step.state, size);
    expect(state).toMatchObject({ locked: true, ratio: 3 });
    expect(apply(size, editWidth(state, size, 90).patch)).toEqual({ targetWidth: 90, targetHeight: 30 });
  });

  it.each([
    ['width beside a height of 100000', { targetWidth: 1, targetHeight: 100000 }, 'w', 10000, { targetWidth: 2684 }],
    ['height beside a width of 200000', { targetWidth: 200000, targetHeight: 1 }, 'h', 5000, { targetHeight: 1342 }],
    ['a width that fits is kept', { targetWidth: 1, targetHeight: 20000 }, 'w', 10000, { targetWidth: 10000 }],
  ] as const)('unlocked, %s', (_name, size, side, n, patch) => {
    const state = toggleLock(initialSizeState(size), size);
    const step = side === 'w' ? editWidth(state, size, n) : editHeight(state, size, n);
    expect(step.patch).toEqual(patch);
    const next = apply(size, step.patch);
    expect(isValidTargetSize(next.targetWidth, next.targetHeight)).toBe(true);
    expect(step.state.ratio).toBe(next.targetWidth! / next.targetHeight!);
  });
});
