import { ChevronsDown } from 'lucide-react';
import { useEffect, useState, type RefObject } from 'react';
import { scrollHintState, type ScrollHintState } from '../lib/scrollHint';

/** A band of its own under a scrolling column whose content is taller than the room: it shows
 * a hint while content lies below the fold (a result's lines after a run, say), and a click on
 * it scrolls there. Being beside the column rather than over it, it never hides a control.
 * The column's parent gives the room that the column and the band share. Follows scrolling and
 * every change of the column's, its parent's or its content's size. */
export function ScrollHint({ target }: { target: RefObject<HTMLElement | null> }) {
  const [state, setState] = useState<ScrollHintState>('none');

  useEffect(() => {
    const el = target.current;
    if (!el) return;
    const update = () =>
      setState(
        scrollHintState(el.scrollTop, el.clientHeight, el.scrollHeight, el.parentElement?.clientHeight ?? el.clientHeight),
      );
    update();
    el.addEventListener('scroll', update, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    resize?.observe(el);
    if (el.parentElement) resize?.observe(el.parentElement);
    for (const child of Array.from(el.children)) resize?.observe(child);
    const mutations = new MutationObserver(update);
    mutations.observe(el, { childList: true, subtree: true });
    return () => {
      el.removeEventListener('scroll', update);
      resize?.disconnect();
      mutations.disconnect();
    };
  }, [target]);

  if (state === 'none') return null;
  return (
    <div data-testid="scroll-hint-band" className="flex h-10 shrink-0 items-center justify-center border-t">
      {state === 'hint' && (
        <button
          type="button"
          data-testid="scroll-hint"
          className="flex items-center gap-1 whitespace-nowrap rounded-full border bg-background px-3 py-1 text-xs text-muted-foreground shadow-sm hover:text-foreground"
          onClick={() => target.current?.scrollTo({ top: target.current.scrollHeight, behavior: 'smooth' })}
        >
          <ChevronsDown className="h-3 w-3" />
          向下滚动查看更多
        </button>
      )}
    </div>
  );
}
