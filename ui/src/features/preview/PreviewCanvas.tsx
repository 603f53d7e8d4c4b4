// The centre of the main view: the selected task in a preview engine view, kept in step with
// the settings, with the zoom bar, hold-to-compare, the busy veil and the labels.
import { ImageOff } from 'lucide-react';
import { useDeferredValue, useEffect, useRef, useState } from 'react';
import { loadFittedImage, type PictureSize } from '../../bridge';
import { canvasOfSamples, releasePicture, type ExportPicture } from '../../canvas';
import { Spinner } from '../../components/ui/spinner';
import { useAppStore, type ImageTask } from '../../store/appStore';
import type { ProcessingSettings } from '../../bridge/types';
import { applyBackground } from './applyBackground';
import { createPreviewEngine, type PreviewEngine } from './engine';
import { takeResultPreview } from './resultPreview';
import { ViewHolder } from './viewHolder';
import { ZoomBar } from './ZoomBar';

const FALLBACK_VIEW = { width: 800, height: 600 };

function targetSize(s: ProcessingSettings): { width: number; height: number } | null {
  return s.targetWidth && s.targetHeight ? { width: s.targetWidth, height: s.targetHeight } : null;
}

/** The box the view's copy of a task's photo is fitted into (2048 x 2048, 4 MP at most, like
 * the list's quick thumbnails). At the view's fitted zoom the whole document takes at most the
 * centre area, under 2048 device pixels across on common screens, so this loses nothing there;
 * a copy of that size decodes in the page in tens of milliseconds, where a 48 MP photo would
 * take seconds of the page's main thread and 192 MB. Zoomed in past that, the photo before a
 * run is drawn enlarged; the result and the export have their own pictures. */
export const VIEW_PICTURE_SIDE = 2048;

type LoadedOriginal = { image: HTMLImageElement; size: PictureSize };

/** What a view is built of: the picture shown, the photo it compares with, the document's size,
 * and the result's preview, which belongs to this view alone (the photo is kept for the next). */
interface ViewPictures {
  image: ExportPicture;
  compare: HTMLImageElement | null;
  pictureSize: PictureSize;
  preview: ExportPicture | null;
}

/** A view and the element it draws in. Each view has an element of its own, so that the next
 * view can be built while this one is still on screen. */
class ShownView {
  constructor(
    readonly engine: PreviewEngine,
    readonly host: HTMLDivElement,
  ) {}

  destroy(): void {
    this.engine.destroy();
    this.host.remove();
  }
}

export function PreviewCanvas({ task: selected }: { task: ImageTask | undefined }) {
  // A newly selected task's view is built in a render React may interrupt, so that the click
  // or the add is drawn first and the view's own first drawing does not hold that frame; the
  // shown task's own changes (a run's result) are taken at once.
  const deferred = useDeferredValue(selected);
  const task = deferred?.id === selected?.id ? selected : deferred;
  const viewRef = useRef<HTMLDivElement>(null);
  const holderRef = useRef<ViewHolder<ShownView> | null>(null);
  holderRef.current ??= new ViewHolder<ShownView>();
  const holder = holderRef.current;
  // The centre area's size as last observed. A view is built at this size rather than one read
  // from the element, which would lay the whole window out there and then again in the frame.
  const viewSizeRef = useRef<{ width: number; height: number } | null>(null);
  const [ready, setReady] = useState(false);
  const [zoomPercent, setZoomPercent] = useState(100);
  const [comparing, setComparing] = useState(false);
  const settings = useAppStore((s) => s.currentSettings);
  // The shown task's own photo, loaded once: the view before a run shows it and every result's
  // view compares with it, so when a run answers only its small preview is still to load.
  const originalRef = useRef<{ taskId: string; path: string; image: Promise<LoadedOriginal> } | null>(null);

  const taskId = task?.id;
  const filePath = task?.filePath;
  const result = task?.result;
  const hasMask = result?.hasMask ?? false;

  // A new view per selected task and per result (a new run gives a new result record, even
  // when it names the same preview file).
  useEffect(() => {
    if (taskId === undefined || filePath === undefined) return holder.want(null);
    const original = (): Promise<LoadedOriginal> => {
      const known = originalRef.current;
      if (known && known.taskId === taskId && known.path === filePath) return known.image;
      const image = loadFittedImage(filePath, VIEW_PICTURE_SIDE);
      originalRef.current = { taskId, path: filePath, image };
      // A failed read is tried again by the next view.
      image.catch(() => {
        if (originalRef.current?.image === image) originalRef.current = null;
      });
      return image;
    };

    holder.want<ViewPictures>({
      load: async () => {
        // The document is the written result's size, or the photo's whole size before a run,
        // whatever the size of the picture shown.
        if (!result) {
          const photo = await original();
          return { image: photo.image, compare: null, pictureSize: photo.size, preview: null };
        }
        // The preview just written comes as samples, drawn as soon as they have arrived.
        const [written, photo] = await Promise.all([takeResultPreview(result.previewPath), original()]);
        const shown = written instanceof HTMLImageElement ? written : canvasOfSamples(written);
        return {
          image: shown,
          compare: photo.image,
          pictureSize: { width: result.width, height: result.height },
          preview: shown,
        };
      },
      build: ({ image, compare, pictureSize }) => {
        const container = viewRef.current;
        if (!container) return null;
        const s = useAppStore.getState().currentSettings;
        // First in the container, under the view it replaces, which is torn down once this one
        // is built.
        const host = document.createElement('div');
        host.className = 'absolute inset-0';
        container.prepend(host);
        const size = viewSizeRef.current ?? {
          width: container.clientWidth || FALLBACK_VIEW.width,
          height: container.clientHeight || FALLBACK_VIEW.height,
        };
        let engine: PreviewEngine | null = null;
        engine = createPreviewEngine(host, size.width, size.height, image, {
          compareHtml: compare,
          pictureSize,
          docSize: targetSize(s),
          maintainAspectRatio: s.maintainAspectRatio,
          onViewportChange: (z) => setZoomPercent(Math.round(z * 100)),
          onDocumentSizeChange: () => {
            if (engine !== null && holder.view?.engine === engine) applyBackground(engine);
          },
        });
        return new ShownView(engine, host);
      },
      shown: ({ engine }) => {
        setReady(true);
        useAppStore.getState().setExportFn(
          Object.assign(
            (mimeType: string, quality?: number, picture?: ExportPicture) =>
              engine.getExportPngDataUrl(mimeType, quality, picture),
            { pixels: (forJpeg: boolean, picture?: ExportPicture) => engine.getExportPixels(forJpeg, picture) },
          ),
        );
        applyBackground(engine);
        // The mask is not applied to a result's picture: the written preview already carries the
        // result's final alpha (inverted in background mode, transparent margins for a target size
        // with the aspect kept), so multiplying by the raw matte again would square the edges'
        // alpha, hide the kept background and misalign with the margins. Shown as written, the
        // view and its composite match the written output; a mask only enables comparing.
      },
      release: ({ preview }) => {
        if (preview) releasePicture(preview);
      },
      failed: (err) => console.warn('[PreviewCanvas] Failed to load images:', err),
    });

    return () => {
      useAppStore.getState().setExportFn(null);
      setReady(false);
      setComparing(false);
    };
  }, [holder, taskId, filePath, result]);

  // Declared after the view's effect, so that on unmount this runs after its clean-up.
  useEffect(() => () => holder.dispose(), [holder]);

  const targetW = settings.targetWidth;
  const targetH = settings.targetHeight;
  useEffect(() => {
    const engine = holder.view?.engine;
    if (!ready || !engine) return;
    const natural = engine.getNaturalSize();
    if (targetW && targetH) engine.setDocumentSize(targetW, targetH);
    else engine.setDocumentSize(natural.width, natural.height);
  }, [ready, targetW, targetH]);

  const keepAspect = settings.maintainAspectRatio;
  useEffect(() => {
    if (ready) holder.view?.engine.setMaintainAspectRatio(keepAspect);
  }, [ready, keepAspect]);

  const { bgType, bgColor, bgOpacity, bgImageUrl, bgGradient } = settings;
  useEffect(() => {
    const engine = holder.view?.engine;
    if (ready && engine) applyBackground(engine);
  }, [ready, bgType, bgColor, bgOpacity, bgImageUrl, bgGradient]);

  // Every size change of the centre area refits and centres the document.
  useEffect(() => {
    const container = viewRef.current;
    if (!ready || !container) return;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].contentRect;
      if (box.width > 0 && box.height > 0) {
        viewSizeRef.current = { width: box.width, height: box.height };
        holder.view?.engine.resizeStage(box.width, box.height);
      }
    });
    observer.observe(container);
    return () => observer.disconnect();
  }, [ready]);

  const setZoom = (next: (z: number) => number) => {
    const engine = holder.view?.engine;
    if (engine) engine.setAbsoluteViewportZoom(next(engine.getViewportScale()));
  };
  const startCompare = () => {
    const engine = holder.view?.engine;
    if (!engine || !hasMask) return;
    engine.setCompareOriginal(true);
    setComparing(true);
  };
  const stopCompare = () => {
    holder.view?.engine.setCompareOriginal(false);
    setComparing(false);
  };

  if (!task) {
    return (
      <div className="relative flex min-h-0 flex-1 flex-col items-center justify-center gap-2 text-muted-foreground">
        <ImageOff className="h-12 w-12 opacity-50" aria-hidden />
        <p className="text-sm">暂无图片</p>
        <p className="text-xs">拖拽图片到此处或点击左侧添加</p>
      </div>
    );
  }

  const sizeLabel =
    targetW && targetH ? `${targetW} x ${targetH}` : result ? `${result.width} x ${result.height}` : null;

  return (
    <div className="relative min-h-0 flex-1 overflow-hidden">
      <div ref={viewRef} data-testid="preview-view" className="absolute inset-0 touch-none" />
      {task.status === 'processing' && (
        <div className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-3 bg-background/60">
          <Spinner className="h-8 w-8 text-primary" />
          <span className="text-sm font-medium">AI 抠图中...</span>
        </div>
      )}
      {task.status === 'error' && (
        <div className="absolute left-1/2 top-3 z-20 max-w-[80%] -translate-x-1/2 rounded-md bg-destructive px-3 py-1.5 text-sm text-destructive-foreground">
          错误: {task.error}
        </div>
      )}
      {result && sizeLabel && (
        <div className="absolute right-3 top-3 z-20 rounded bg-background/80 px-2 py-0.5 text-xs text-muted-foreground">
          {sizeLabel}
        </div>
      )}
      <ZoomBar
        zoomPercent={zoomPercent}
        onZoom={setZoom}
        onReset={() => {
          const engine = holder.view?.engine;
          if (engine) engine.setAbsoluteViewportZoom(engine.getViewportFitScale());
        }}
        compare={hasMask ? { comparing, start: startCompare, stop: stopCompare } : null}
      />
    </div>
  );
}
