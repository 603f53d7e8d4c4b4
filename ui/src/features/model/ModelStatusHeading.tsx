import { CircleAlert, CircleCheck } from 'lucide-react';
import { DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { Spinner } from '../../components/ui/spinner';
import { cn } from '../../lib/cn';
import { AMBER, GREEN, MODEL_SIZE_MB } from './modelLook';

/**
 * The dialog's title and description for the model's state: ready, loading, present but
 * unloadable, or still to be downloaded.
 */
export function ModelStatusHeading({
  ready,
  loading,
  unusable,
}: {
  ready: boolean;
  loading: boolean;
  unusable: boolean;
}) {
  return (
    <DialogHeader>
      <DialogTitle className="flex items-center gap-2 text-lg font-semibold">
        {ready ? (
          <>
            <CircleCheck className={cn('h-5 w-5', GREEN)} />
            模型就绪
          </>
        ) : loading ? (
          <>
            <Spinner className="h-5 w-5 text-primary" />
            正在加载模型
          </>
        ) : unusable ? (
          <>
            <CircleAlert className={cn('h-5 w-5', AMBER)} />
            模型无法加载
          </>
        ) : (
          <>
            <CircleAlert className={cn('h-5 w-5', AMBER)} />
            需要下载 AI 模型
          </>
        )}
      </DialogTitle>
      <DialogDescription className="text-sm text-muted-foreground">
        {ready
          ? 'BiRefNet 模型已就绪，可以开始使用'
          : loading
            ? '正在将模型加载到内存，请稍候...'
            : unusable
              ? `现有模型文件无法加载，需要重新下载 BiRefNet 模型（约 ${MODEL_SIZE_MB} MB）`
              : `首次使用需要下载 BiRefNet 模型（约 ${MODEL_SIZE_MB} MB）`}
      </DialogDescription>
    </DialogHeader>
  );
}
