import { afterEach, describe, expect, it, vi } from 'vitest';
import { Subscriptions } from './subscriptions';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.restoreAllMocks());

describe('Subscriptions', () => {
  it.each([
    ['made before leaving', true],
    ['still under way when leaving', false],
  ])('leaves a subscription %s exactly once', async (_what, madeFirst) => {
    const subs = new Subscriptions('订阅失败:');
    const unsubscribe = vi.fn();
    let make!: (u: () => void) => void;
    subs.add(new Promise((resolve) => (make = resolve)));
    if (madeFirst) {
      make(unsubscribe);
      await settle();
      expect(unsubscribe).not.toHaveBeenCalled();
    }
    subs.leave();
    expect(subs.active).toBe(false);
    if (!madeFirst) make(unsubscribe);
    await settle();
    subs.leave();
    expect(unsubscribe).toHaveBeenCalledTimes(1);
  });

  it('warns with its label when subscribing fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const subs = new Subscriptions('订阅失败:');
    subs.add(Promise.reject('no shell'));
    await settle();
    expect(warn).toHaveBeenCalledWith('订阅失败:', 'no shell');
    expect(subs.active).toBe(true);
  });
});
