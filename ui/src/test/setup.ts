import { afterEach } from 'vitest';

// jest-dom matchers and DOM clean-up only where a DOM exists (component tests).
if (typeof document !== 'undefined') {
  await import('@testing-library/jest-dom/vitest');
  const { cleanup } = await import('@testing-library/react');
  afterEach(() => cleanup());
}
