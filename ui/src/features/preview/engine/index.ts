export { applyMaskToImage, makeCheckerTile, type ExportPicture } from '../../../canvas';
export { renderComposite, renderCompositePixels, type PlacedPicture } from './composite';
export { createPreviewEngine, type PreviewEngine, type PreviewEngineOptions } from './previewEngine';
