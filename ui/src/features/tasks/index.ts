export { addDroppedFiles, addImageFiles, fileNameOf, isImagePath, THUMBNAIL_SIZE } from './addImageFiles';
export { TaskList } from './TaskList';
export { TaskBar } from './TaskBar';
export { BatchStatusBar } from './BatchStatusBar';
