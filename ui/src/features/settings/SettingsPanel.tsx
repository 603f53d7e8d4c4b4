// The right-hand column: the processing settings (each edit written to the store at once),
// the start and batch buttons, and the selected task's result with its actions. Each section
// is its own component; the column scrolls, with a hint under it while content lies below
// its fold.
import { Settings, Wrench } from 'lucide-react';
import { useRef } from 'react';
import { ScrollHint } from '../../components/ScrollHint';
import { Button } from '../../components/ui/button';
import { ActionsSection } from './ActionsSection';
import { BackgroundSection } from './BackgroundSection';
import { Separator } from './fields';
import { ModeFormatSection } from './ModeFormatSection';
import { QualitySection } from './QualitySection';
import { ResultSection } from './ResultSection';
import { SizeSection } from './SizeSection';

export function SettingsPanel({ onOpenPreferences }: { onOpenPreferences: () => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  return (
    <aside className="flex w-72 shrink-0 flex-col border-l bg-card">
      <div ref={scroller} data-testid="settings-scroller" className="flex min-h-0 flex-1 flex-col overflow-y-auto">
        <div className="flex items-center justify-between border-b px-4 py-3">
          <h2 className="flex items-center gap-2 text-sm font-semibold">
            <Wrench className="h-4 w-4" />
            处理设置
          </h2>
          <Button variant="ghost" size="icon" title="偏好设置" aria-label="偏好设置" onClick={onOpenPreferences}>
            <Settings className="h-4 w-4" />
          </Button>
        </div>

        <div className="space-y-5 p-4">
          <ModeFormatSection />
          <BackgroundSection />
          <SizeSection />
          <QualitySection />
          <Separator />
          <ActionsSection />
          <ResultSection />
        </div>
      </div>
      <ScrollHint target={scroller} />
    </aside>
  );
}
