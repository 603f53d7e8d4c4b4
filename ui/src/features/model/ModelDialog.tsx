// The dialog through which the user gets the segmentation model: the sources, the download
// with its progress and cancel, and the load of the downloaded file. It stays in the layout
// from its first display, open or not, so the download's events always reach the store.
import { CircleAlert, CircleCheck, CircleX, Download } from 'lucide-react';
import { useEffect, useState } from 'react';
import { cancelDownload, downloadModel, errorText, getModelSources, type ModelSource } from '../../bridge';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { Progress } from '../../components/ui/progress';
import { Spinner } from '../../components/ui/spinner';
import { cn } from '../../lib/cn';
import { formatDownloadSize, formatRemaining, formatSpeed, remainingSeconds } from '../../lib/download';
import { useAppStore, type ModelState } from '../../store/appStore';
import { followDownloadEvents } from './downloadEvents';
import { loadModel } from './modelLoad';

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
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2 text-lg font-semibold">
            {ready ? (
              <>
                <CircleCheck className={cn('h-5 w-5', GREEN)} />
                模型就绪
              </>
            ) : loading ? (
              <>
                <Spinner className="h-5 w-5 text-primary" />
                正在加载模型
              </>
            ) : unusable ? (
              <>
                <CircleAlert className={cn('h-5 w-5', AMBER)} />
                模型无法加载
              </>
            ) : (
              <>
                <CircleAlert className={cn('h-5 w-5', AMBER)} />
                需要下载 AI 模型
              </>
            )}
          </DialogTitle>
          <DialogDescription className="text-sm text-muted-foreground">
            {ready
              ? 'BiRefNet 模型已就绪，可以开始使用'
              : loading
                ? '正在将模型加载到内存，请稍候...'
                : unusable
                  ? `现有模型文件无法加载，需要重新下载 BiRefNet 模型（约 ${MODEL_SIZE_MB} MB）`
                  : `首次使用需要下载 BiRefNet 模型（约 ${MODEL_SIZE_MB} MB）`}
          </DialogDescription>
        </DialogHeader>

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
  const { progress, bytesDownloaded, totalBytes, speed, waiting, restarted, verifying } = status;
  // A server that gives no length: the bytes so far, and a bar that claims no percentage.
  const sized = totalBytes > 0;
  return (
    <div className="space-y-2">
      <Progress value={verifying ? 100 : sized ? progress : null} className="h-2.5" aria-label="下载进度" />
      {verifying ? (
        <div className="flex items-center justify-center gap-2 py-4 text-sm text-muted-foreground">
          <Spinner className="h-4 w-4" />
          正在校验模型...
        </div>
      ) : bytesDownloaded === 0 ? (
        <div className="flex items-center justify-center gap-2 py-4 text-sm text-muted-foreground">
          <Spinner className="h-4 w-4" />
          {waiting ? '另一个窗口正在下载模型，等待其完成...' : '准备中...'}
        </div>
      ) : (
        <>
          <div className="flex items-center justify-between text-sm">
            {sized ? (
              <>
                <span className="font-medium text-foreground">{progress.toFixed(1)}%</span>
                <span className="text-muted-foreground">
                  {formatDownloadSize(bytesDownloaded)} / {formatDownloadSize(totalBytes)}
                </span>
              </>
            ) : (
              <span className="text-muted-foreground">已下载 {formatDownloadSize(bytesDownloaded)}</span>
            )}
          </div>
          {/* The recent speed: 0 while nothing arrives, so the row stays to say so. */}
          <div className="flex items-center justify-between text-xs text-muted-foreground">
            <span className="flex items-center gap-1">
              <Spinner className="h-3 w-3" />
              {formatSpeed(speed)}
            </span>
            {sized && speed > 0 && (
              <span>剩余时间: {formatRemaining(remainingSeconds(totalBytes, bytesDownloaded, speed))}</span>
            )}
          </div>
        </>
      )}
      {restarted && !verifying && (
        <div className="rounded-sm bg-muted/50 px-2 py-1 text-xs text-muted-foreground">
          服务器无法继续上次的下载，已从头重新下载
        </div>
      )}
      {bytesDownloaded > 0 && progress < 100 && !verifying && (
        <div className="rounded-sm bg-muted/50 px-2 py-1 text-xs text-muted-foreground">
          支持断点续传，关闭应用后再次下载将从上次进度继续
        </div>
      )}
    </div>
  );
}
