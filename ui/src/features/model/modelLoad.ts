// Loading the model into the backend, with what the store says meanwhile and after: runs may
// start only once it is loaded, and a file that does not load is not called ready.
import { errorText, initModel } from '../../bridge';
import { useAppStore } from '../../store/appStore';

/** Loads the model at `path`. Meanwhile `loading` is set; afterwards `loaded`, or the reason
 * (after `errorPrefix`) as the model's `error`, and the call rejects as init_model did. */
export async function loadModel(path: string, errorPrefix = ''): Promise<void> {
  const set = useAppStore.getState().setModelStatus;
  set({ loading: true, loaded: false });
  try {
    await initModel(path);
  } catch (err) {
    set({ loading: false, loaded: false, error: errorPrefix + errorText(err) });
    throw err;
  }
  set({ loading: false, loaded: true, error: undefined });
}
