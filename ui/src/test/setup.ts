import { afterEach } from 'vitest';

// Pure-rule tests run on node, which has no local storage; give the store an in-memory one so
// that it persists as in the page (tests of a missing storage stub it away themselves).
if (typeof globalThis.localStorage === 'undefined') {
  const map = new Map<string, string>();
  globalThis.localStorage = {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k: string) => map.get(k) ?? null,
    key: (i: number) => [...map.keys()][i] ?? null,
    removeItem: (k: string) => void map.delete(k),
    setItem: (k: string, v: string) => void map.set(k, String(v)),
  };
}

// jest-dom matchers and DOM clean-up only where a DOM exists (component tests).
if (typeof document !== 'undefined') {
  // jsdom has no layout and no ResizeObserver; sliders and switches measure themselves with it.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  await import('@testing-library/jest-dom/vitest');
  const { cleanup } = await import('@testing-library/react');
  afterEach(() => cleanup());
}
