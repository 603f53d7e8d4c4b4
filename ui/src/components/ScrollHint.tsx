import { ChevronsDown } from 'lucide-react';
import { useEffect, useState, type RefObject } from 'react';
import { hasMoreBelow } from '../lib/scrollHint';

/** A band at the bottom of a scrolling column while content lies below its fold (a result's
 * lines after a run, say); a click scrolls there. Follows scrolling and every change of the
 * column's or its content's size. */
export function ScrollHint({ target }: { target: RefObject<HTMLElement | null> }) {
  const [more, setMore] = useState(false);

  useEffect(() => {
    const el = target.current;
    if (!el) return;
    const update = () => setMore(hasMoreBelow(el.scrollTop, el.clientHeight, el.scrollHeight));
    update();
    el.addEventListener('scroll', update, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    resize?.observe(el);
    for (const child of Array.from(el.children)) resize?.observe(child);
    const mutations = new MutationObserver(update);
    mutations.observe(el, { childList: true, subtree: true });
    return () => {
      el.removeEventListener('scroll', update);
      resize?.disconnect();
      mutations.disconnect();
    };
  }, [target]);

  if (!more) return null;
  return (
    <div className="pointer-events-none absolute inset-x-0 bottom-0 flex justify-center bg-gradient-to-t from-card via-card/90 to-transparent pb-2 pt-6">
      <button
        type="button"
        data-testid="scroll-hint"
        className="pointer-events-auto flex items-center gap-1 whitespace-nowrap rounded-full border bg-background px-3 py-1 text-xs text-muted-foreground shadow-sm hover:text-foreground"
        onClick={() => target.current?.scrollTo({ top: target.current.scrollHeight, behavior: 'smooth' })}
      >
        <ChevronsDown className="h-3 w-3" />
        向下滚动查看更多
      </button>
    </div>
  );
}
