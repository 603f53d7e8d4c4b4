import { checkModel } from '../bridge';
import { loadModel } from '../features/model';
import { useAppStore } from '../store/appStore';

/** Checks the model and loads it when present, else asks for the model dialog. A model that
 * fails to load asks for the dialog too, which shows the reason and offers the download.
 * Resolves when the check has ended, whatever its outcome; the splash stays up until then. */
export async function runStartupCheck(): Promise<void> {
  const store = useAppStore.getState();
  let status;
  try {
    status = await checkModel();
  } catch (err) {
    console.warn('模型检查失败:', err);
    store.setModelDialogOpen(true);
    return;
  }
  if (status.exists) {
    store.setModelStatus({ exists: true, path: status.path, size: status.size_bytes, downloading: false, progress: 100 });
    try {
      await loadModel(status.path);
    } catch (err) {
      console.warn('模型加载到内存失败:', err);
      useAppStore.getState().setModelDialogOpen(true);
    }
  } else {
    store.setModelStatus({ exists: false, downloading: false });
    useAppStore.getState().setModelDialogOpen(true);
  }
}
