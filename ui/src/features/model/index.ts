export { ModelDialog } from './ModelDialog';
export { loadModel } from './modelLoad';
export { followDownloadEvents } from './downloadEvents';
