export * from './shell';
export * from './commands';
export * from './files';
export type * from './types';
