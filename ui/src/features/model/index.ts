export { ModelDialog } from './ModelDialog';
export { loadModel } from './modelLoad';
