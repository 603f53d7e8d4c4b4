export {
  applyMaskToImage,
  createPreviewEngine,
  type ExportPicture,
  makeCheckerTile,
  type PreviewEngine,
  type PreviewEngineOptions,
} from './previewEngine';
