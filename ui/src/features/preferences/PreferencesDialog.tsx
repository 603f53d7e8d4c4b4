// The preferences: output folder and switches, the default processing settings with their
// reset, the model's state and folder, and what the application is. The dialog stays in the
// layout while closed, so the chosen tab and the version text last as long as the page.
import * as Tabs from '@radix-ui/react-tabs';
import { Cpu, Info, SlidersHorizontal, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { getVersion } from '../../bridge';
import { Dialog, DialogContent, DialogTitle } from '../../components/ui/dialog';
import { ScrollArea } from '../../components/ui/scroll-area';
import { cn } from '../../lib/cn';
import { AboutTab } from './AboutTab';
import { GeneralTab } from './GeneralTab';
import { ModelTab } from './ModelTab';

/** Shown until the shell tells the version, and when it cannot. */
const FALLBACK_VERSION = '0.2.0';

type Tab = 'general' | 'model' | 'about';

const TABS: { id: Tab; label: string; icon: LucideIcon }[] = [
  { id: 'general', label: '通用', icon: SlidersHorizontal },
  { id: 'model', label: '模型', icon: Cpu },
  { id: 'about', label: '关于', icon: Info },
];

export interface PreferencesDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function PreferencesDialog({ open, onOpenChange }: PreferencesDialogProps) {
  const [tab, setTab] = useState<Tab>('general');
  const [version, setVersion] = useState('');

  useEffect(() => {
    let gone = false;
    getVersion()
      .then((v) => !gone && setVersion(v))
      .catch(() => {});
    return () => {
      gone = true;
    };
  }, []);

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent aria-describedby={undefined} className="flex h-[560px] max-w-2xl flex-col gap-0 overflow-hidden p-0 focus:outline-none">
        <div className="border-b px-6 pb-3 pt-5">
          <DialogTitle className="flex items-center gap-2 text-base font-semibold">
            <SlidersHorizontal className="h-4 w-4" />
            偏好设置
          </DialogTitle>
        </div>
        <Tabs.Root
          value={tab}
          onValueChange={(v) => setTab(v as Tab)}
          orientation="vertical"
          className="flex h-[496px] min-h-0"
        >
          <Tabs.List className="flex w-40 shrink-0 flex-col border-r bg-muted/30 py-2">
            {TABS.map(({ id, label, icon: Icon }) => (
              <Tabs.Trigger
                key={id}
                value={id}
                className={cn(
                  'flex items-center gap-2 px-4 py-2.5 text-left text-sm transition-colors',
                  'text-muted-foreground hover:text-foreground',
                  'data-[state=active]:bg-accent data-[state=active]:font-medium data-[state=active]:text-accent-foreground',
                )}
              >
                <Icon className="h-4 w-4" />
                {label}
              </Tabs.Trigger>
            ))}
          </Tabs.List>
          <ScrollArea className="min-w-0 flex-1">
            <div className="p-6">
              <Tabs.Content value="general" className="space-y-6 outline-none">
                <GeneralTab />
              </Tabs.Content>
              <Tabs.Content value="model" className="space-y-6 outline-none">
                <ModelTab />
              </Tabs.Content>
              <Tabs.Content value="about" className="outline-none">
                <AboutTab version={version || FALLBACK_VERSION} />
              </Tabs.Content>
            </div>
          </ScrollArea>
        </Tabs.Root>
      </DialogContent>
    </Dialog>
  );
}
