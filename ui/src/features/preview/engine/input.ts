// Pointer input of the view, listened to on its container before its children: pan with the
// middle button, a pen or the primary touch; zoom with the wheel about the pointer; pinch with
// two touches about their starting midpoint. The maths is in lib/viewport.
import { pinchZoom, wheelZoom, type Point } from '../../../lib/viewport';

/** What the input moves: the engine's viewport. */
export interface ViewportControl {
  zoom(): number;
  panBy(dx: number, dy: number): void;
  zoomAbout(at: Point, zoom: number): void;
}

/** Whether a pressed pointer pans: the middle button, a pen (any button), the primary touch. */
function pans(e: PointerEvent): boolean {
  return (
    (e.pointerType === 'mouse' && e.button === 1) ||
    e.pointerType === 'pen' ||
    (e.pointerType === 'touch' && e.isPrimary)
  );
}

function touchDistance(t: TouchList): number {
  return Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY);
}

/** Listens on `container`; the returned function ends a pan and removes every listener. */
export function attachViewportInput(container: HTMLElement, control: ViewportControl): () => void {
  let panPointer: number | null = null;
  let panLast: Point = { x: 0, y: 0 };
  let pinch: { distance: number; zoom: number; mid: Point } | null = null;

  function viewPoint(clientX: number, clientY: number): Point {
    const box = container.getBoundingClientRect();
    return { x: clientX - box.left, y: clientY - box.top };
  }

  function onPointerDown(e: PointerEvent) {
    if (!pans(e) || panPointer !== null) return;
    e.preventDefault();
    panPointer = e.pointerId;
    panLast = { x: e.clientX, y: e.clientY };
    try {
      container.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; its moves still arrive here.
    }
  }

  function onPointerMove(e: PointerEvent) {
    if (e.pointerId !== panPointer) return;
    e.preventDefault();
    const dx = e.clientX - panLast.x;
    const dy = e.clientY - panLast.y;
    panLast = { x: e.clientX, y: e.clientY };
    control.panBy(dx, dy);
  }

  function endPan() {
    if (panPointer === null) return;
    const id = panPointer;
    panPointer = null;
    try {
      if (container.hasPointerCapture(id)) container.releasePointerCapture(id);
    } catch {
      // Released already.
    }
  }

  function onPointerUp(e: PointerEvent) {
    if (e.pointerId === panPointer) endPan();
  }

  // The middle button's own action (auto-scroll, paste) must not start over the view.
  function onMouseDown(e: MouseEvent) {
    if (e.button === 1) e.preventDefault();
  }

  function onWheel(e: WheelEvent) {
    e.preventDefault();
    control.zoomAbout(viewPoint(e.clientX, e.clientY), wheelZoom(control.zoom(), e.deltaY));
  }

  function onTouchStart(e: TouchEvent) {
    if (e.touches.length !== 2) return;
    const [a, b] = [e.touches[0], e.touches[1]];
    pinch = {
      distance: touchDistance(e.touches),
      zoom: control.zoom(),
      mid: viewPoint((a.clientX + b.clientX) / 2, (a.clientY + b.clientY) / 2),
    };
  }

  function onTouchMove(e: TouchEvent) {
    if (!pinch || e.touches.length !== 2 || !(pinch.distance > 0)) return;
    e.preventDefault();
    const z = pinchZoom(pinch.zoom, pinch.distance, touchDistance(e.touches));
    if (z !== null) control.zoomAbout(pinch.mid, z);
  }

  function onTouchEnd(e: TouchEvent) {
    if (e.touches.length < 2) pinch = null;
  }

  const listeners: [string, EventListener, AddEventListenerOptions][] = [
    ['pointerdown', onPointerDown as EventListener, { capture: true }],
    ['pointermove', onPointerMove as EventListener, { capture: true }],
    ['pointerup', onPointerUp as EventListener, { capture: true }],
    ['pointercancel', onPointerUp as EventListener, { capture: true }],
    ['mousedown', onMouseDown as EventListener, { capture: true }],
    ['wheel', onWheel as EventListener, { capture: true, passive: false }],
    ['touchstart', onTouchStart as EventListener, { capture: true, passive: true }],
    ['touchmove', onTouchMove as EventListener, { capture: true, passive: false }],
    ['touchend', onTouchEnd as EventListener, { capture: true, passive: true }],
    ['touchcancel', onTouchEnd as EventListener, { capture: true, passive: true }],
  ];
  for (const [type, fn, opts] of listeners) container.addEventListener(type, fn, opts);
  return () => {
    endPan();
    pinch = null;
    for (const [type, fn, opts] of listeners) container.removeEventListener(type, fn, opts);
  };
}
