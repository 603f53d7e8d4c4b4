// The dialog through which the user gets the segmentation model: the sources, the download
// with its progress and cancel, and the load of the downloaded file. It stays in the layout
// from its first display, open or not, so the download's events always reach the store.
import { CircleCheck, CircleX, Download } from 'lucide-react';
import { useEffect, useState } from 'react';
import { cancelDownload, downloadModel, errorText, getModelSources, type ModelSource } from '../../bridge';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent } from '../../components/ui/dialog';
import { cn } from '../../lib/cn';
import { useAppStore, type ModelState } from '../../store/appStore';
import { DownloadProgressView } from './DownloadProgressView';
import { followDownloadEvents } from './downloadEvents';
import { GREEN } from './modelLook';
import { loadModel } from './modelLoad';
import { ModelStatusHeading } from './ModelStatusHeading';
import { SourceChoice } from './SourceChoice';

const INITIAL_SOURCE_ID = 'qvcdn';
const CANCELLED = '下载已取消';
/** How long the dialog shows "模型就绪" before it closes itself. */
const READY_CLOSE_DELAY_MS = 800;

const setModelStatus = (fields: Partial<ModelState>) => useAppStore.getState().setModelStatus(fields);

export function ModelDialog() {
  const open = useAppStore((s) => s.modelDialogOpen);
  const status = useAppStore((s) => s.modelStatus);
  const setModelDialogOpen = useAppStore((s) => s.setModelDialogOpen);
  const [sources, setSources] = useState<ModelSource[]>([]);
  const [chosenId, setChosenId] = useState(INITIAL_SOURCE_ID);

  useEffect(() => {
    const leave = followDownloadEvents();
    let gone = false;

    getModelSources()
      .then((list) => {
        if (gone) return;
        setSources(list);
        const preferred = list.find((s) => s.default);
        if (preferred) setChosenId(preferred.id);
      })
      .catch(() => {});

    return () => {
      gone = true;
      leave();
    };
  }, []);

  const ready = status.exists && status.loaded;

  // Once the model is loaded the dialog closes by itself, unless it closed first or the
  // model went again.
  useEffect(() => {
    if (!open || !ready) return;
    const timer = setTimeout(() => setModelDialogOpen(false), READY_CLOSE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, ready, setModelDialogOpen]);

  const startDownload = async () => {
    const url = sources.find((s) => s.id === chosenId)?.url;
    if (!url) return;
    // The figures of an earlier, cancelled attempt are not this download's: until its first
    // event it shows as preparing.
    setModelStatus({
      downloading: true,
      error: undefined,
      progress: 0,
      bytesDownloaded: 0,
      totalBytes: 0,
      speed: 0,
      waiting: false,
      restarted: false,
      verifying: false,
    });
    let path: string;
    try {
      path = await downloadModel(url);
    } catch (err) {
      const text = errorText(err);
      const ended = { downloading: false, waiting: false, verifying: false };
      if (text === CANCELLED) setModelStatus(ended);
      else setModelStatus({ ...ended, error: text || '下载失败' });
      return;
    }
    setModelStatus({ exists: true, path, downloading: false, waiting: false, verifying: false, progress: 100 });
    try {
      await loadModel(path, '模型初始化失败: ');
    } catch {
      // The store holds the reason, which the dialog shows.
    }
  };

  const cancel = async () => {
    try {
      await cancelDownload();
    } catch {
      // The pending download still ends with its own reply.
    }
    setModelStatus({ downloading: false });
  };

  // Nothing closes the dialog while the download or the load runs.
  const requestClose = () => {
    const { downloading, loading } = useAppStore.getState().modelStatus;
    if (downloading || loading) return;
    setModelDialogOpen(false);
  };

  const { exists, downloading, loading, error } = status;
  const busy = downloading || loading;
  // A file is there but does not load: it has to be downloaded again.
  const unusable = exists && !status.loaded && !loading;

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : requestClose())}>
      <DialogContent hideClose={busy} className="focus:outline-none sm:max-w-md">
        <ModelStatusHeading ready={ready} loading={loading} unusable={unusable} />

        <div className="space-y-4">
          {exists && (ready || loading) && (
            <div className="flex items-center gap-2 text-sm text-muted-foreground">
              <CircleCheck className={cn('h-4 w-4 shrink-0', GREEN)} />
              <span className="break-all">模型路径: {status.path}</span>
            </div>
          )}
          {!ready && !busy && !error && <SourceChoice sources={sources} chosenId={chosenId} onChoose={setChosenId} />}
          {downloading && <DownloadProgressView status={status} />}
          {error && (
            <div className="flex items-start gap-2 rounded-lg bg-destructive/10 p-3 text-sm text-destructive">
              <CircleX className="mt-0.5 h-4 w-4 shrink-0" />
              <span className="break-all">{error}</span>
            </div>
          )}
        </div>

        {!loading && (
          <div className="flex gap-2 pt-2">
            {!ready && !downloading && (
              <Button className="flex-1" onClick={() => void startDownload()}>
                <Download className="h-4 w-4" />
                开始下载
              </Button>
            )}
            {downloading && (
              <Button
                variant="outline"
                className="flex-1"
                disabled={status.verifying}
                onClick={() => void cancel()}
              >
                取消下载
              </Button>
            )}
            {ready && (
              <Button className="flex-1" onClick={requestClose}>
                开始使用
              </Button>
            )}
            {!downloading && !ready && (
              <Button variant="ghost" onClick={requestClose}>
                稍后再说
              </Button>
            )}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

