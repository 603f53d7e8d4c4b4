import { memo, useCallback, useEffect, useRef, useState, type DragEvent } from 'react';
import { FILE_DROP_EVENT, listen, type FileDropPayload } from '../bridge';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { TooltipProvider } from '../components/ui/tooltip';
import { ModelDialog } from '../features/model';
import { PreferencesDialog } from '../features/preferences';
import { PreviewCanvas } from '../features/preview';
import { SettingsPanel } from '../features/settings';
import { addDroppedFiles, addImageFiles, BatchStatusBar, TaskBar, TaskList } from '../features/tasks';
import { selectSelectedTask, useAppStore } from '../store/appStore';
import { DropOverlay } from './DropOverlay';
import { Splash } from './Splash';
import { runStartupCheck } from './startup';
import { TitleBar } from './TitleBar';

/** The full path of a file dropped on the page where the web view gives one, else its name. */
function droppedPath(file: File): string {
  const path = (file as File & { path?: unknown }).path;
  return typeof path === 'string' && path ? path : file.name;
}

// `tasks` changes once per arriving thumbnail; the views that do not show the list are drawn
// again only when their own inputs change.
const MemoTitleBar = memo(TitleBar);
const MemoPreviewCanvas = memo(PreviewCanvas);
const MemoTaskBar = memo(TaskBar);
const MemoSettingsPanel = memo(SettingsPanel);
const MemoModelDialog = memo(ModelDialog);
const MemoPreferencesDialog = memo(PreferencesDialog);

// A dialog that fails leaves its notice in a corner, over the layout that goes on working.
const DIALOG_FALLBACK = 'fixed bottom-4 right-4 z-50 rounded-md border bg-background shadow-lg';

// Start-up: the splash alone while the model check runs; then the layout is built under the
// splash, which stays over it until the title bar's logo can be drawn; then the layout alone.
type Phase = 'splash' | 'building' | 'ready';

export default function App() {
  const [phase, setPhase] = useState<Phase>('splash');
  const [prefsOpen, setPrefsOpen] = useState(false);
  const started = useRef(false);
  const tasks = useAppStore((s) => s.tasks);
  const selectedTaskId = useAppStore((s) => s.selectedTaskId);
  const selectedTask = useAppStore(selectSelectedTask);
  const dragOver = useAppStore((s) => s.dragOver);
  const modelDialogOpen = useAppStore((s) => s.modelDialogOpen);
  const selectTask = useAppStore((s) => s.selectTask);
  const setDragOver = useAppStore((s) => s.setDragOver);
  const openPreferences = useCallback(() => setPrefsOpen(true), []);
  const logoReady = useCallback(() => setPhase((p) => (p === 'building' ? 'ready' : p)), []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const build = () => setPhase('building');
    void runStartupCheck().then(build, build);
  }, []);

  // Files dropped from the file manager arrive as the shell's event, splash included.
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let gone = false;
    listen<FileDropPayload>(FILE_DROP_EVENT, (e) => void addDroppedFiles(e.payload))
      .then((fn) => (gone ? fn() : (unlisten = fn)))
      .catch((err) => console.warn('文件拖放订阅失败:', err));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(true);
  };
  const onDragLeave = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(false);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(false);
    void addImageFiles(Array.from(e.dataTransfer.files, droppedPath));
  };

  const layout = phase !== 'splash' && (
    <TooltipProvider delayDuration={300}>
      <div
        data-model-dialog={modelDialogOpen ? 'open' : 'closed'}
        className="flex h-screen w-screen select-none flex-col overflow-hidden bg-background text-foreground"
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        <MemoTitleBar onLogoReady={logoReady} />
        <div className="flex min-h-0 flex-1">
          <ErrorBoundary name="TaskList" className="w-48 shrink-0 border-r">
            <TaskList tasks={tasks} selectedId={selectedTaskId} onSelect={selectTask} onAddFiles={addImageFiles} />
          </ErrorBoundary>
          <main className="relative flex min-w-0 flex-1 flex-col">
            <ErrorBoundary name="PreviewCanvas" className="min-h-0 flex-1">
              <MemoPreviewCanvas task={selectedTask} />
            </ErrorBoundary>
            <ErrorBoundary name="TaskBar" className="h-12 shrink-0 flex-row border-t">
              <MemoTaskBar task={selectedTask} />
            </ErrorBoundary>
            <ErrorBoundary name="BatchStatusBar" className="shrink-0 flex-row border-t">
              <BatchStatusBar />
            </ErrorBoundary>
            {dragOver && <DropOverlay />}
          </main>
          <ErrorBoundary name="SettingsPanel" className="w-72 shrink-0 border-l">
            <MemoSettingsPanel onOpenPreferences={openPreferences} />
          </ErrorBoundary>
        </div>
        <ErrorBoundary name="ModelDialog" className={DIALOG_FALLBACK}>
          <MemoModelDialog />
        </ErrorBoundary>
        <ErrorBoundary name="PreferencesDialog" className={DIALOG_FALLBACK}>
          <MemoPreferencesDialog open={prefsOpen} onOpenChange={setPrefsOpen} />
        </ErrorBoundary>
      </div>
    </TooltipProvider>
  );

  // The splash keeps its place in the tree throughout, so its spinner turns on unbroken.
  return (
    <>
      {layout}
      {phase !== 'ready' && <Splash covering={phase === 'building'} />}
    </>
  );
}
