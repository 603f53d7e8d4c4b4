// The preview's view from build to tear-down, with one owner. The owner says which view it
// wants; the holder loads what that view shows, builds it, shows it in place of the last one
// and tears down whatever is no longer wanted.

/** A view on screen, torn down once. */
export interface HeldView {
  destroy(): void;
}

/** How to make one wanted view. */
export interface ViewSpec<Loaded, View extends HeldView> {
  /** What the view shows; a rejection leaves no view. */
  load(): Promise<Loaded>;
  /** The view of what was loaded, or null when it cannot be built now. Called only while this
   * spec is still the one wanted. */
  build(loaded: Loaded): View | null;
  /** Frees what `load` gave once nothing needs it: it arrived after this spec was superseded,
   * no view was built of it, or the view built of it was replaced. */
  release?(loaded: Loaded): void;
  /** The view is on screen in place of the last one, which is torn down by now. */
  shown?(view: View): void;
  /** The load of the wanted spec failed. */
  failed?(error: unknown): void;
}

interface Shown<Loaded, View> {
  view: View;
  loaded: Loaded;
  release?: (loaded: Loaded) => void;
}

/** Rules:
 * - a load that finishes after its spec was superseded is released, never built;
 * - the replaced view stays on screen until the next one is built, and is torn down then, so
 *   the centre is not empty while the next view loads (and the web view's work of tearing it
 *   down does not fall while the next picture is on its way); a view replaced again before its
 *   successor was built goes at once;
 * - when the next view's load fails, the replaced one is torn down: no view rather than a view
 *   of something else;
 * - `want(null)` and `dispose()` tear down every view at once and ignore any load under way.
 */
export class ViewHolder<View extends HeldView> {
  private shown: Shown<unknown, View> | null = null;
  /** The view being replaced, on screen until the next one is built. */
  private retired: View | null = null;
  /** Counts the wants: a load belongs to the want that started it only while none came after. */
  private generation = 0;

  /** The view on screen that belongs to the wanted spec, if it is built. */
  get view(): View | null {
    return this.shown?.view ?? null;
  }

  /** Shows the view of `spec` in place of the current one (null: no view). */
  want<Loaded>(spec: ViewSpec<Loaded, View> | null): void {
    const generation = ++this.generation;
    this.retire();
    if (spec === null) {
      this.destroyRetired();
      return;
    }
    const current = () => generation === this.generation;
    spec.load().then(
      (loaded) => {
        if (!current()) {
          spec.release?.(loaded);
          return;
        }
        const view = spec.build(loaded);
        if (view === null) {
          spec.release?.(loaded);
          return;
        }
        this.shown = { view, loaded, release: spec.release as Shown<unknown, View>['release'] };
        this.destroyRetired();
        spec.shown?.(view);
      },
      (error: unknown) => {
        if (!current()) return;
        spec.failed?.(error);
        this.destroyRetired();
      },
    );
  }

  /** Tears down every view and ignores the load under way. The holder may be used again. */
  dispose(): void {
    this.want(null);
  }

  /** An earlier retired view goes at once; the shown view, if any, becomes the retired one. */
  private retire(): void {
    this.destroyRetired();
    const shown = this.shown;
    if (shown === null) return;
    this.shown = null;
    this.retired = shown.view;
    shown.release?.(shown.loaded);
  }

  private destroyRetired(): void {
    const retired = this.retired;
    this.retired = null;
    retired?.destroy();
  }
}
