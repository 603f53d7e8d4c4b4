// The one handling of the download's events: each writes the store's modelStatus, which the
// model dialog and the preferences both show. The model dialog follows them for as long as
// the layout lives, so the store is current whichever dialog is open.
import { onDownloadComplete, onDownloadProgress, onDownloadStage } from '../../bridge';
import { Subscriptions } from '../../lib/subscriptions';
import { useAppStore, type ModelState } from '../../store/appStore';

const setModelStatus = (fields: Partial<ModelState>) => useAppStore.getState().setModelStatus(fields);

/** Subscribes to the three download events; the returned function leaves them (a handler
 * that still fires afterwards does nothing). */
export function followDownloadEvents(): () => void {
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
        waiting: false,
      });
    }),
  );
  subs.add(
    onDownloadStage(({ payload: { stage } }) => {
      if (!subs.active) return;
      if (stage === 'waiting') setModelStatus({ waiting: true });
      else if (stage === 'restarted') setModelStatus({ restarted: true, waiting: false });
      else if (stage === 'verifying') setModelStatus({ verifying: true, waiting: false });
    }),
  );
  // The file is in place; the download's reply loads it (once), and until that load has ended
  // the model is not ready.
  subs.add(
    onDownloadComplete(({ payload: m }) => {
      if (!subs.active) return;
      setModelStatus({
        exists: m.exists,
        path: m.path,
        size: m.size_bytes,
        downloading: false,
        verifying: false,
        waiting: false,
        loading: true,
        loaded: false,
        progress: 100,
        error: undefined,
      });
    }),
  );
  return () => subs.leave();
}
