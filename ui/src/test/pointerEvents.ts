// jsdom has no PointerEvent: without one, pointer events lose their coordinates and ids.
export function installPointerEvent(): void {
  globalThis.PointerEvent ??= class extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
    }
  } as unknown as typeof PointerEvent;
}
