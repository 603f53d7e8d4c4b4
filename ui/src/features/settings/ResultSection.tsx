// The selected task's result: open its folder, save it elsewhere, and the written file's lines.
import { Download, FolderOpen } from 'lucide-react';
import { openInFolder } from '../../bridge';
import { Button } from '../../components/ui/button';
import { Spinner } from '../../components/ui/spinner';
import { Tooltip } from '../../components/ui/tooltip';
import { formatFileSize } from '../../lib/format';
import { selectSelectedTask, useAppStore } from '../../store/appStore';
import { exportResult } from '../../export';
import { Separator } from './fields';

export function ResultSection() {
  const selected = useAppStore(selectSelectedTask);
  const exporting = useAppStore((s) => s.exporting);
  const result = selected?.result;
  if (!selected || !result) return null;
  return (
    <>
      <Separator />
      <div className="space-y-2">
        <Tooltip content="在文件管理器中打开" side="left">
          <Button
            variant="outline"
            className="w-full"
            onClick={() => {
              if (result.outputPath) void openInFolder(result.outputPath).catch(() => undefined);
            }}
          >
            <FolderOpen className="mr-1 h-4 w-4" />
            打开所在文件夹
          </Button>
        </Tooltip>
        <Tooltip content="导出到指定位置" side="left">
          <Button
            variant="outline"
            className="w-full"
            disabled={exporting}
            aria-busy={exporting}
            onClick={() => void exportResult(selected)}
          >
            {exporting ? <Spinner className="mr-1 h-4 w-4" /> : <Download className="mr-1 h-4 w-4" />}
            {exporting ? '正在导出...' : '另存为...'}
          </Button>
        </Tooltip>
        <div className="space-y-1 pt-1 text-xs text-muted-foreground">
          <p>输出信息:</p>
          <p>
            尺寸: {result.width} x {result.height}
          </p>
          <p>大小: {formatFileSize(result.fileSize)}</p>
          <p>格式: {result.format.toUpperCase()}</p>
        </div>
      </div>
    </>
  );
}
