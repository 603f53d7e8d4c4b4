// The dialog through which the user gets the segmentation model: the sources, the download
// with its progress and cancel, and the load of the downloaded file. It stays in the layout
// from its first display, open or not, so the download's events always reach the store.
import { CircleAlert, CircleCheck, CircleX, Download } from 'lucide-react';
import { useEffect, useState } from 'react';
import {
  cancelDownload,
  downloadModel,
  errorText,
  getModelSources,
  initModel,
  onDownloadComplete,
  onDownloadProgress,
  type ModelSource,
} from '../../bridge';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { Progress } from '../../components/ui/progress';
import { Spinner } from '../../components/ui/spinner';
import { cn } from '../../lib/cn';
import { formatDownloadSize, formatRemaining, formatSpeed, remainingSeconds } from '../../lib/download';
import { Subscriptions } from '../../lib/subscriptions';
import { useAppStore, type ModelState } from '../../store/appStore';

/** The model's announced size in MB. */
const MODEL_SIZE_MB = 900;
const INITIAL_SOURCE_ID = 'qvcdn';
const CANCELLED = '下载已取消';
/** How long the dialog shows "模型就绪" before it closes itself. */
const READY_CLOSE_DELAY_MS = 800;

const GREEN = 'text-[rgb(34_197_94)]';
const AMBER = 'text-[rgb(245_158_11)]';

const setModelStatus = (fields: Partial<ModelState>) => useAppStore.getState().setModelStatus(fields);

export function ModelDialog() {
  const open = useAppStore((s) => s.modelDialogOpen);
  const status = useAppStore((s) => s.modelStatus);
  const setModelDialogOpen = useAppStore((s) => s.setModelDialogOpen);
  const [sources, setSources] = useState<ModelSource[]>([]);
  const [chosenId, setChosenId] = useState(INITIAL_SOURCE_ID);

  useEffect(() => {
    const subs = new Subscriptions('下载事件订阅失败:');
    subs.add(
      onDownloadProgress(({ payload: p }) => {
        if (!subs.active) return;
        setModelStatus({
          bytesDownloaded: p.bytes_downloaded,
          totalBytes: p.total_bytes,
          progress: p.percentage,
          speed: p.speed_mbps,
          downloading: true,
        });
      }),
    );
    subs.add(
      onDownloadComplete(({ payload: m }) => {
        if (!subs.active) return;
        initModel(m.path).catch((err) => console.warn('初始化模型失败:', err));
        setModelStatus({
          exists: m.exists,
          path: m.path,
          size: m.size_bytes,
          downloading: false,
          progress: 100,
          error: undefined,
        });
      }),
    );

    getModelSources()
      .then((list) => {
        if (!subs.active) return;
        setSources(list);
        const preferred = list.find((s) => s.default);
        if (preferred) setChosenId(preferred.id);
      })
      .catch(() => {});

    return () => subs.leave();
  }, []);

  // Once the model is there the dialog closes by itself, unless it closed first or the
  // model went again.
  useEffect(() => {
    if (!open || !status.exists) return;
    const timer = setTimeout(() => setModelDialogOpen(false), READY_CLOSE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, status.exists, setModelDialogOpen]);

  const startDownload = async () => {
    const url = sources.find((s) => s.id === chosenId)?.url;
    if (!url) return;
    // The figures of an earlier, cancelled attempt are not this download's: until its first
    // event it shows as preparing.
    setModelStatus({ downloading: true, error: undefined, progress: 0, bytesDownloaded: 0, totalBytes: 0, speed: 0 });
    let path: string;
    try {
      path = await downloadModel(url);
    } catch (err) {
      const text = errorText(err);
      if (text === CANCELLED) setModelStatus({ downloading: false });
      else setModelStatus({ downloading: false, error: text || '下载失败' });
      return;
    }
    try {
      await initModel(path);
    } catch (err) {
      setModelStatus({ downloading: false, error: '模型初始化失败: ' + errorText(err) });
      return;
    }
    setModelStatus({ exists: true, path, downloading: false, progress: 100, error: undefined });
  };

  const cancel = async () => {
    try {
      await cancelDownload();
    } catch {
      // The pending download still ends with its own reply.
    }
    setModelStatus({ downloading: false });
  };

  // Nothing closes the dialog while the download runs.
  const requestClose = () => {
    if (useAppStore.getState().modelStatus.downloading) return;
    setModelDialogOpen(false);
  };

  const { exists, downloading, error } = status;

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : requestClose())}>
      <DialogContent hideClose={downloading} className="focus:outline-none sm:max-w-md">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2 text-lg font-semibold">
            {exists ? (
              <>
                <CircleCheck className={cn('h-5 w-5', GREEN)} />
                模型就绪
              </>
            ) : (
              <>
                <CircleAlert className={cn('h-5 w-5', AMBER)} />
                需要下载 AI 模型
              </>
            )}
          </DialogTitle>
          <DialogDescription className="text-sm text-muted-foreground">
            {exists ? 'BiRefNet 模型已就绪，可以开始使用' : `首次使用需要下载 BiRefNet 模型（约 ${MODEL_SIZE_MB} MB）`}
          </DialogDescription>
        </DialogHeader>

        <div className="space-y-4">
          {exists && (
            <div className="flex items-center gap-2 text-sm text-muted-foreground">
              <CircleCheck className={cn('h-4 w-4 shrink-0', GREEN)} />
              <span className="break-all">模型路径: {status.path}</span>
            </div>
          )}
          {!exists && !downloading && !error && (
            <SourceChoice sources={sources} chosenId={chosenId} onChoose={setChosenId} />
          )}
          {downloading && <DownloadProgressView status={status} />}
          {error && (
            <div className="flex items-start gap-2 rounded-lg bg-destructive/10 p-3 text-sm text-destructive">
              <CircleX className="mt-0.5 h-4 w-4 shrink-0" />
              <span className="break-all">{error}</span>
            </div>
          )}
        </div>

        <div className="flex gap-2 pt-2">
          {!exists && !downloading && (
            <Button className="flex-1" onClick={() => void startDownload()}>
              <Download className="h-4 w-4" />
              开始下载
            </Button>
          )}
          {downloading && (
            <Button variant="outline" className="flex-1" onClick={() => void cancel()}>
              取消下载
            </Button>
          )}
          {exists && (
            <Button className="flex-1" onClick={requestClose}>
              开始使用
            </Button>
          )}
          {!downloading && !exists && (
            <Button variant="ghost" onClick={requestClose}>
              稍后再说
            </Button>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}

function SourceChoice({
  sources,
  chosenId,
  onChoose,
}: {
  sources: ModelSource[];
  chosenId: string;
  onChoose: (id: string) => void;
}) {
  return (
    <>
      <div className="space-y-2 rounded-lg bg-muted p-4 text-sm">
        <div className="flex items-center gap-2">
          <Download className="h-4 w-4" />
          模型: birefnet.onnx (FP32)
        </div>
        <div className="text-muted-foreground">大小: ~{MODEL_SIZE_MB} MB</div>
      </div>
      {sources.length > 0 && (
        <div className="space-y-2">
          <div className="text-sm font-medium">选择下载源</div>
          <div role="radiogroup" className="space-y-2">
            {sources.map((s) => {
              const chosen = s.id === chosenId;
              return (
                <button
                  key={s.id}
                  type="button"
                  role="radio"
                  aria-checked={chosen}
                  onClick={() => onChoose(s.id)}
                  className={cn(
                    'flex w-full items-center gap-3 rounded-lg border p-3 text-left text-sm transition-colors',
                    chosen ? 'border-primary bg-primary/5' : 'border-border hover:bg-muted',
                  )}
                >
                  <span
                    aria-hidden
                    className={cn(
                      'flex h-4 w-4 shrink-0 items-center justify-center rounded-full border',
                      chosen ? 'border-primary' : 'border-muted-foreground',
                    )}
                  >
                    {chosen && <span className="h-2 w-2 rounded-full bg-primary" />}
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block font-medium">{s.name}</span>
                    <span className="block truncate text-muted-foreground">{s.description}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </div>
      )}
    </>
  );
}

function DownloadProgressView({ status }: { status: ModelState }) {
  const { progress, bytesDownloaded, totalBytes, speed } = status;
  return (
    <div className="space-y-2">
      <Progress value={progress} className="h-2.5" aria-label="下载进度" />
      {bytesDownloaded === 0 ? (
        <div className="flex items-center justify-center gap-2 py-4 text-sm text-muted-foreground">
          <Spinner className="h-4 w-4" />
          准备中...
        </div>
      ) : (
        <div className="flex items-center justify-between text-sm">
          <span className="font-medium text-foreground">{progress.toFixed(1)}%</span>
          <span className="text-muted-foreground">
            {formatDownloadSize(bytesDownloaded)} / {formatDownloadSize(totalBytes)}
          </span>
        </div>
      )}
      {speed > 0 && (
        <div className="flex items-center justify-between text-xs text-muted-foreground">
          <span className="flex items-center gap-1">
            <Spinner className="h-3 w-3" />
            {formatSpeed(speed)}
          </span>
          {totalBytes > 0 && <span>剩余时间: {formatRemaining(remainingSeconds(totalBytes, bytesDownloaded, speed))}</span>}
        </div>
      )}
      {bytesDownloaded > 0 && progress < 100 && (
        <div className="rounded-sm bg-muted/50 px-2 py-1 text-xs text-muted-foreground">
          支持断点续传，关闭应用后再次下载将从上次进度继续
        </div>
      )}
    </div>
  );
}
