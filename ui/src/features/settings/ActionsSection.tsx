// The start button for the selected task and the batch button for every waiting task.
import { Play } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { selectSelectedTask, useAppStore } from '../../store/appStore';
import { processAllIdle, processSelected } from './processing';

export function ActionsSection() {
  const isProcessing = useAppStore((s) => s.isProcessing);
  const selected = useAppStore(selectSelectedTask);
  const idleCount = useAppStore((s) => s.tasks.filter((t) => t.status === 'idle').length);
  const running = selected?.status === 'processing';
  return (
    <div className="space-y-2">
      <Button className="w-full" disabled={!selected || isProcessing || running} onClick={() => void processSelected()}>
        <Play className="mr-1 h-4 w-4" />
        {running ? '处理中...' : '开始抠图'}
      </Button>
      <Button variant="outline" className="w-full" disabled={isProcessing} onClick={() => void processAllIdle()}>
        <Play className="mr-1 h-4 w-4" />
        {isProcessing ? '批量处理中...' : `批量处理 (${idleCount})`}
      </Button>
    </div>
  );
}
