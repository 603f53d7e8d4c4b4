import { Progress } from '../../components/ui/progress';
import { Spinner } from '../../components/ui/spinner';
import { formatDownloadSize, formatRemaining, formatSpeed, remainingSeconds } from '../../lib/download';
import type { ModelState } from '../../store/appStore';

/** The running download: its bar, figures, and the notes on waiting, restarting and verifying. */
export function DownloadProgressView({ status }: { status: ModelState }) {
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
