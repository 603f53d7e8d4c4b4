import { useEffect, useRef, useState, type DragEvent } from 'react';
import { FILE_DROP_EVENT, listen, type FileDropPayload } from '../bridge';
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

export default function App() {
  const [ready, setReady] = useState(false);
  const [prefsOpen, setPrefsOpen] = useState(false);
  const started = useRef(false);
  const tasks = useAppStore((s) => s.tasks);
  const selectedTaskId = useAppStore((s) => s.selectedTaskId);
  const selectedTask = useAppStore(selectSelectedTask);
  const dragOver = useAppStore((s) => s.dragOver);
  const modelDialogOpen = useAppStore((s) => s.modelDialogOpen);
  const selectTask = useAppStore((s) => s.selectTask);
  const setDragOver = useAppStore((s) => s.setDragOver);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runStartupCheck().finally(() => setReady(true));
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

  if (!ready) return <Splash />;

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

  return (
    <TooltipProvider delayDuration={300}>
      <div
        data-model-dialog={modelDialogOpen ? 'open' : 'closed'}
        className="flex h-screen w-screen select-none flex-col overflow-hidden bg-background text-foreground"
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        <TitleBar />
        <div className="flex min-h-0 flex-1">
          <TaskList tasks={tasks} selectedId={selectedTaskId} onSelect={selectTask} onAddFiles={addImageFiles} />
          <main className="relative flex min-w-0 flex-1 flex-col">
            <PreviewCanvas task={selectedTask} />
            <TaskBar task={selectedTask} />
            <BatchStatusBar />
            {dragOver && <DropOverlay />}
          </main>
          <SettingsPanel onOpenPreferences={() => setPrefsOpen(true)} />
        </div>
        <ModelDialog />
        <PreferencesDialog open={prefsOpen} onOpenChange={setPrefsOpen} />
      </div>
    </TooltipProvider>
  );
}
