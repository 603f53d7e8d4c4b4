// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { ViewHolder, type ViewSpec } from './viewHolder';

/** A view named by a letter whose load is settled by the test; every step the holder takes
 * is logged in order. */
class Scene {
  readonly log: string[] = [];
  readonly holder = new ViewHolder<{ name: string; destroy(): void }>();
  private readonly loads = new Map<string, { resolve: () => void; reject: () => void }>();

  want(name: string | null): void {
    if (name === null) return this.holder.want(null);
    const load = new Promise<string>((resolve, reject) => {
      this.loads.set(name, { resolve: () => resolve(name), reject: () => reject(new Error(name)) });
    });
    const spec: ViewSpec<string, { name: string; destroy(): void }> = {
      load: () => load,
      build: (loaded) => {
        this.log.push(`build ${loaded}`);
        return { name: loaded, destroy: () => void this.log.push(`destroy ${loaded}`) };
      },
      release: (loaded) => void this.log.push(`release ${loaded}`),
      shown: (view) => void this.log.push(`shown ${view.name}`),
      failed: () => void this.log.push(`failed ${name}`),
    };
    this.holder.want(spec);
  }

  async settle(name: string, outcome: 'loads' | 'fails'): Promise<void> {
    const load = this.loads.get(name);
    if (!load) throw new Error(`no load of ${name}`);
    if (outcome === 'loads') load.resolve();
    else load.reject();
    // The holder's continuation runs on the microtask after the load settles.
    await Promise.resolve();
    await Promise.resolve();
  }
}

type Step =
  | { want: string | null }
  | { loads: string }
  | { fails: string }
  | 'dispose'
  | { mark: string };

const cases: { rule: string; steps: Step[]; log: string[]; view: string | null }[] = [
  {
    rule: 'the first view is built and shown when its load arrives',
    steps: [{ want: 'A' }, { mark: 'wanted' }, { loads: 'A' }],
    log: ['wanted', 'build A', 'shown A'],
    view: 'A',
  },
  {
    rule: 'a superseded load is released, never built',
    steps: [{ want: 'A' }, { want: 'B' }, { loads: 'A' }, { loads: 'B' }],
    log: ['release A', 'build B', 'shown B'],
    view: 'B',
  },
  {
    rule: 'the replaced view stays until the next is built, and is torn down then',
    steps: [{ want: 'A' }, { loads: 'A' }, { want: 'B' }, { mark: 'B wanted' }, { loads: 'B' }],
    log: ['build A', 'shown A', 'release A', 'B wanted', 'build B', 'destroy A', 'shown B'],
    view: 'B',
  },
  {
    rule: 'a view replaced again before its successor was built goes at once',
    steps: [{ want: 'A' }, { loads: 'A' }, { want: 'B' }, { want: 'C' }, { mark: 'C wanted' }, { loads: 'C' }],
    log: ['build A', 'shown A', 'release A', 'destroy A', 'C wanted', 'build C', 'shown C'],
    view: 'C',
  },
  {
    rule: 'a failed load leaves no view rather than the replaced one',
    steps: [{ want: 'A' }, { loads: 'A' }, { want: 'B' }, { fails: 'B' }],
    log: ['build A', 'shown A', 'release A', 'failed B', 'destroy A'],
    view: null,
  },
  {
    rule: 'a superseded failure is not reported',
    steps: [{ want: 'A' }, { want: 'B' }, { fails: 'A' }, { loads: 'B' }],
    log: ['build B', 'shown B'],
    view: 'B',
  },
  {
    rule: 'wanting no view tears the shown one down at once',
    steps: [{ want: 'A' }, { loads: 'A' }, { want: null }],
    log: ['build A', 'shown A', 'release A', 'destroy A'],
    view: null,
  },
  {
    rule: 'dispose tears down the shown view',
    steps: [{ want: 'A' }, { loads: 'A' }, 'dispose'],
    log: ['build A', 'shown A', 'release A', 'destroy A'],
    view: null,
  },
  {
    rule: 'dispose tears down the replaced view and ignores the late load',
    steps: [{ want: 'A' }, { loads: 'A' }, { want: 'B' }, 'dispose', { mark: 'disposed' }, { loads: 'B' }],
    log: ['build A', 'shown A', 'release A', 'destroy A', 'disposed', 'release B'],
    view: null,
  },
  {
    rule: 'after dispose the holder shows the next wanted view',
    steps: [{ want: 'A' }, 'dispose', { want: 'B' }, { loads: 'A' }, { loads: 'B' }],
    log: ['release A', 'build B', 'shown B'],
    view: 'B',
  },
];

describe('ViewHolder', () => {
  it.each(cases)('$rule', async ({ steps, log, view }) => {
    const scene = new Scene();
    for (const step of steps) {
      if (step === 'dispose') scene.holder.dispose();
      else if ('want' in step) scene.want(step.want);
      else if ('loads' in step) await scene.settle(step.loads, 'loads');
      else if ('fails' in step) await scene.settle(step.fails, 'fails');
      else scene.log.push(step.mark);
    }
    expect(scene.log).toEqual(log);
    expect(scene.holder.view?.name ?? null).toBe(view);
  });
});
