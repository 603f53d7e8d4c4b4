export { applyMaskToImage, makeCheckerTile, type ExportPicture } from '../../../canvas';
export { renderComposite, type PlacedPicture } from './composite';
export { createPreviewEngine, type PreviewEngine, type PreviewEngineOptions } from './previewEngine';
