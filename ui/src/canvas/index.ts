export {
  applyMaskToImage,
  canvasOfSamples,
  makeCheckerTile,
  newCanvas,
  releaseCanvas,
  releasePicture,
  sizeOf,
  type ExportPicture,
} from './canvas';
