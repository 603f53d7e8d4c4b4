// The view's retained scene on a Konva stage, bottom to top: the transparency grid in screen
// pixels, then the world (panned and zoomed) holding the artboard clipped to the document,
// with the background shapes, the picture and the compare picture.
import Konva from 'konva';
import { gridVisible, type LinearGradientPixels } from '../../../lib/previewBackground';
import { containRect, coverRect, pictureRect, type Point, type Size } from '../../../lib/viewport';
import type { Background } from './background';
import { makeCheckerTile, sizeOf } from '../../../canvas';

export interface Scene {
  /** Rules of the layout: the picture in the document, or the compare picture while comparing. */
  layout(doc: Size, pictureSize: Size, keepAspect: boolean, comparing: boolean): void;
  /** The world and the grid at the viewport. */
  place(pan: Point, zoom: number, doc: Size, bg: Background): void;
  /** The background shapes over the document and their opacity. */
  setBackground(bg: Background, doc: Size): void;
  setPicture(picture: HTMLCanvasElement): void;
  resize(view: Size): void;
  destroy(): void;
}

function gradientShape(doc: Size, g: LinearGradientPixels): Konva.Rect {
  return new Konva.Rect({
    x: 0,
    y: 0,
    width: doc.width,
    height: doc.height,
    fillLinearGradientStartPoint: { x: g.x1, y: g.y1 },
    fillLinearGradientEndPoint: { x: g.x2, y: g.y2 },
    fillLinearGradientColorStops: g.colorStops.flatMap((s) => [s.offset, s.color]),
  });
}

/** The shapes of a background; they span the document, so a new size rebuilds them. */
function backgroundShapes(bg: Background, doc: Size): Konva.Shape[] {
  if (bg.kind === 'solidOpaque' || bg.kind === 'solidTranslucent') {
    return [new Konva.Rect({ x: 0, y: 0, width: doc.width, height: doc.height, fill: bg.color })];
  }
  if (bg.kind === 'gradient' && bg.gradient) return [gradientShape(doc, bg.gradient)];
  if (bg.kind === 'image' && bg.image) {
    return [new Konva.Image({ image: bg.image, ...coverRect(doc, sizeOf(bg.image)) })];
  }
  return [];
}

export function createScene(
  container: HTMLDivElement,
  view: Size,
  picture: HTMLCanvasElement,
  compare: HTMLImageElement | null,
): Scene {
  const stage = new Konva.Stage({ container, width: view.width, height: view.height });
  // Pointer input is handled on the container, so the layer keeps no hit canvas to redraw.
  const layer = new Konva.Layer({ listening: false });
  stage.add(layer);
  const grid = new Konva.Rect({
    name: 'transparencyGrid',
    // The tile repeats in screen pixels: its cells stay 10 pixels at every zoom.
    fillPatternImage: makeCheckerTile() as unknown as HTMLImageElement,
    fillPatternRepeat: 'repeat',
    listening: false,
  });
  const world = new Konva.Group({ name: 'world' });
  const artboard = new Konva.Group({ name: 'artboard' });
  const bgUnder = new Konva.Group({ name: 'bgUnder', listening: false });
  const mainGroup = new Konva.Group({ name: 'mainGroup' });
  const pictureNode = new Konva.Image({ image: picture, listening: false });
  const compareNode = new Konva.Image({ image: compare ?? undefined, visible: false, listening: false });
  mainGroup.add(pictureNode);
  artboard.add(bgUnder, mainGroup, compareNode);
  world.add(artboard);
  layer.add(grid, world);
  // Konva coalesces these to one draw per display frame.
  const redraw = () => layer.batchDraw();

  return {
    layout(doc, pictureSize, keepAspect, comparing) {
      artboard.clip({ x: 0, y: 0, width: doc.width, height: doc.height });
      const r = pictureRect(doc, pictureSize, keepAspect);
      pictureNode.position({ x: r.x, y: r.y });
      pictureNode.size({ width: r.width, height: r.height });
      if (compare) {
        const c = containRect(doc, sizeOf(compare));
        compareNode.position({ x: c.x, y: c.y });
        compareNode.size({ width: c.width, height: c.height });
      }
      const showCompare = comparing && compare !== null;
      mainGroup.visible(!showCompare);
      compareNode.visible(showCompare);
      redraw();
    },
    place(pan, zoom, doc, bg) {
      world.setAttrs({ x: pan.x, y: pan.y, scaleX: zoom, scaleY: zoom });
      grid.setAttrs({
        x: pan.x,
        y: pan.y,
        width: Math.max(1, doc.width * zoom),
        height: Math.max(1, doc.height * zoom),
        visible: gridVisible(bg.kind, bg.opacity),
      });
      redraw();
    },
    setBackground(bg, doc) {
      bgUnder.destroyChildren();
      for (const s of backgroundShapes(bg, doc)) {
        s.listening(false);
        bgUnder.add(s);
      }
      bgUnder.opacity(bg.opacity);
      redraw();
    },
    setPicture(next) {
      pictureNode.image(next);
      redraw();
    },
    resize(size) {
      stage.size(size);
    },
    destroy() {
      stage.destroy();
    },
  };
}
