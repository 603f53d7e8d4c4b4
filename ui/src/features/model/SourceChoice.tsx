import { Download } from 'lucide-react';
import type { ModelSource } from '../../bridge';
import { cn } from '../../lib/cn';
import { MODEL_SIZE_MB } from './modelLook';

/** The model's name and size, and the sources to download it from as one radio group. */
export function SourceChoice({
  sources,
  chosenId,
  onChoose,
}: {
  sources: ModelSource[];
  chosenId: string;
  onChoose: (id: string) => void;
}) {
  return (
    <>
      <div className="space-y-2 rounded-lg bg-muted p-4 text-sm">
        <div className="flex items-center gap-2">
          <Download className="h-4 w-4" />
          模型: birefnet.onnx (FP32)
        </div>
        <div className="text-muted-foreground">大小: ~{MODEL_SIZE_MB} MB</div>
      </div>
      {sources.length > 0 && (
        <div className="space-y-2">
          <div className="text-sm font-medium">选择下载源</div>
          <div role="radiogroup" className="space-y-2">
            {sources.map((s) => {
              const chosen = s.id === chosenId;
              return (
                <button
                  key={s.id}
                  type="button"
                  role="radio"
                  aria-checked={chosen}
                  onClick={() => onChoose(s.id)}
                  className={cn(
                    'flex w-full items-center gap-3 rounded-lg border p-3 text-left text-sm transition-colors',
                    chosen ? 'border-primary bg-primary/5' : 'border-border hover:bg-muted',
                  )}
                >
                  <span
                    aria-hidden
                    className={cn(
                      'flex h-4 w-4 shrink-0 items-center justify-center rounded-full border',
                      chosen ? 'border-primary' : 'border-muted-foreground',
                    )}
                  >
                    {chosen && <span className="h-2 w-2 rounded-full bg-primary" />}
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block font-medium">{s.name}</span>
                    <span className="block truncate text-muted-foreground">{s.description}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </div>
      )}
    </>
  );
}
