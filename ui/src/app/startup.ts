import { checkModel, initModel } from '../bridge';
import { useAppStore } from '../store/appStore';

/** Checks the model and loads it when present, else asks for the model dialog. Resolves when
 * the check has ended, whatever its outcome; the splash stays up until then. */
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
      await initModel(status.path);
    } catch (err) {
      console.warn('模型加载到内存失败:', err);
    }
  } else {
    store.setModelStatus({ exists: false, downloading: false });
    useAppStore.getState().setModelDialogOpen(true);
  }
}
