export {
  applyMaskToImage,
  createPreviewEngine,
  makeCheckerTile,
  type PreviewEngine,
  type PreviewEngineOptions,
} from './previewEngine';
