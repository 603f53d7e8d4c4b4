import { HardDrive } from 'lucide-react';
import { getModelDir, openInFolder } from '../../bridge';
import { Button } from '../../components/ui/button';
import { cn } from '../../lib/cn';
import { formatFileSize } from '../../lib/format';
import { useAppStore, type ModelState } from '../../store/appStore';

// The model tab: the model's state, its file and folder, and a running download.

function openModelDir() {
  getModelDir()
    .then((dir) => openInFolder(dir))
    .catch((err) => console.warn('打开模型目录失败:', err));
}

// The model's state as the pill says it: ready only once the backend has loaded the file.
function ModelPill({ status }: { status: ModelState }) {
  const pill = 'rounded-full px-2 py-0.5 text-xs';
  if (!status.exists) return <span className={cn(pill, 'bg-[rgb(254_243_199)] text-[rgb(180_83_9)]')}>未下载</span>;
  if (status.loaded) return <span className={cn(pill, 'bg-[rgb(220_252_231)] text-[rgb(21_128_61)]')}>已就绪</span>;
  if (status.loading) return <span className={cn(pill, 'bg-[rgb(254_243_199)] text-[rgb(180_83_9)]')}>加载中</span>;
  return <span className={cn(pill, 'bg-[rgb(254_242_242)] text-[rgb(239_68_68)]')}>无法加载</span>;
}

export function ModelTab() {
  const status = useAppStore((s) => s.modelStatus);
  const sized = status.totalBytes > 0;

  return (
    <section className="space-y-3">
      <h3 className="text-sm font-semibold">模型管理</h3>
      <div className="space-y-3 rounded-lg bg-muted/50 p-4">
        <div className="flex items-center justify-between">
          <span className="text-sm">模型状态</span>
          <ModelPill status={status} />
        </div>
        {status.exists && !status.loaded && !status.loading && status.error && (
          <div className="break-all text-xs text-destructive">{status.error}</div>
        )}
        {status.exists && (
          <>
            <div className="flex items-center justify-between gap-4 text-xs">
              <span className="text-muted-foreground">路径</span>
              <span className="max-w-[280px] truncate font-mono" title={status.path}>
                {status.path}
              </span>
            </div>
            <div className="flex items-center justify-between gap-4 text-xs">
              <span className="text-muted-foreground">大小</span>
              <span>{formatFileSize(status.size)}</span>
            </div>
            <Button variant="outline" size="sm" className="w-full" onClick={openModelDir}>
              <HardDrive className="h-3.5 w-3.5" />
              打开模型目录
            </Button>
          </>
        )}
        {status.downloading && (
          <div className="space-y-2">
            <div className="flex items-center justify-between text-xs">
              <span>{status.verifying ? '正在校验模型...' : '下载中...'}</span>
              {sized && <span>{status.progress.toFixed(1)}%</span>}
            </div>
            <div className="h-1.5 overflow-hidden rounded-full bg-muted">
              {sized || status.verifying ? (
                <div
                  className="h-full rounded-full bg-primary transition-[width] duration-300 ease-out"
                  style={{ width: `${status.verifying ? 100 : Math.min(100, Math.max(0, status.progress))}%` }}
                />
              ) : (
                <div className="progress-sweep h-full w-1/3 rounded-full bg-primary" />
              )}
            </div>
            <div className="flex items-center justify-between text-xs text-muted-foreground">
              <span>
                {sized
                  ? `${formatFileSize(status.bytesDownloaded)} / ${formatFileSize(status.totalBytes)}`
                  : formatFileSize(status.bytesDownloaded)}
              </span>
              <span>{status.speed.toFixed(1)} MB/s</span>
            </div>
          </div>
        )}
      </div>
    </section>
  );
}
