export {
  applyMaskToImage,
  makeCheckerTile,
  newCanvas,
  releaseCanvas,
  sizeOf,
  type ExportPicture,
} from './canvas';
