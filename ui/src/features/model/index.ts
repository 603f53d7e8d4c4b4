export { ModelDialog } from './ModelDialog';
