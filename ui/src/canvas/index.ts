export {
  applyMaskToImage,
  makeCheckerTile,
  newCanvas,
  releaseCanvas,
  releaseImage,
  sizeOf,
  type ExportPicture,
} from './canvas';
