// The preferences: output folder and switches, the default processing settings with their
// reset, the model's state and folder, and what the application is. The dialog stays in the
// layout while closed, so the chosen tab and the version text last as long as the page.
import * as Tabs from '@radix-ui/react-tabs';
import { Cpu, Folder, HardDrive, Info, RotateCcw, SlidersHorizontal, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { getModelDir, getVersion, openInFolder, selectOutputDir, type ProcessingSettings } from '../../bridge';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogTitle } from '../../components/ui/dialog';
import { Input } from '../../components/ui/input';
import { ScrollArea } from '../../components/ui/scroll-area';
import { Switch } from '../../components/ui/switch';
import { cn } from '../../lib/cn';
import { formatFileSize } from '../../lib/format';
import { useAppStore, type ModelState } from '../../store/appStore';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS } from '../../store/settings';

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

function chooseOutputDir() {
  selectOutputDir()
    .then((dir) => {
      if (dir) useAppStore.getState().updateAppSettings({ outputDir: dir });
    })
    .catch((err) => console.warn('选择输出目录失败:', err));
}

function openModelDir() {
  getModelDir()
    .then((dir) => openInFolder(dir))
    .catch((err) => console.warn('打开模型目录失败:', err));
}

function resetAppSettings() {
  useAppStore.getState().updateAppSettings({ ...DEFAULT_APP_SETTINGS, defaultSettings: { ...DEFAULT_SETTINGS } });
}

const BG_LABELS: Record<string, string> = { transparent: '透明', white: '白色', color: '纯色' };

function settingTiles(s: ProcessingSettings): [string, string][] {
  return [
    ['模式', s.mode === 'foreground' ? '保留主体' : '保留背景'],
    ['格式', s.outputFormat.toUpperCase()],
    ['质量', `${s.quality}%`],
    ['背景', BG_LABELS[s.bgType] ?? '网格'],
  ];
}

function GeneralTab() {
  const appSettings = useAppStore((s) => s.appSettings);
  const updateAppSettings = useAppStore((s) => s.updateAppSettings);

  return (
    <>
      <section className="space-y-3">
        <h3 className="text-sm font-semibold">输出设置</h3>
        <div className="space-y-1.5">
          <label htmlFor="prefs-output-dir" className="text-xs text-muted-foreground">
            默认输出目录
          </label>
          <div className="flex gap-2">
            <Input
              id="prefs-output-dir"
              readOnly
              value={appSettings.outputDir || '默认（应用数据目录）'}
              className="flex-1 text-xs"
            />
            <Button variant="outline" size="icon" title="选择目录" onClick={chooseOutputDir}>
              <Folder className="h-4 w-4" />
            </Button>
          </div>
        </div>
        <SwitchRow
          label="自动导出"
          hint="处理完成后自动保存到输出目录"
          checked={appSettings.autoExport}
          onChange={(autoExport) => updateAppSettings({ autoExport })}
        />
        <SwitchRow
          label="自动覆盖"
          hint="输出文件已存在时直接覆盖"
          checked={appSettings.autoOverwrite}
          onChange={(autoOverwrite) => updateAppSettings({ autoOverwrite })}
        />
      </section>

      <div className="h-px bg-border" />

      <section className="space-y-3">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-semibold">默认处理参数</h3>
          <Button variant="ghost" className="h-7 px-2 text-xs" onClick={resetAppSettings}>
            <RotateCcw className="h-3 w-3" />
            重置
          </Button>
        </div>
        <div className="grid grid-cols-2 gap-3 text-xs">
          {settingTiles(appSettings.defaultSettings).map(([label, value]) => (
            <div key={label} className="rounded-lg bg-muted/50 p-3">
              <div className="text-muted-foreground">{label}</div>
              <div className="font-medium">{value}</div>
            </div>
          ))}
        </div>
      </section>
    </>
  );
}

function SwitchRow(props: { label: string; hint: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <div className="text-sm">{props.label}</div>
        <div className="text-xs text-muted-foreground">{props.hint}</div>
      </div>
      <Switch aria-label={props.label} checked={props.checked} onCheckedChange={props.onChange} />
    </div>
  );
}

// The model's state as the pill says it: ready only once the backend has loaded the file.
function ModelPill({ status }: { status: ModelState }) {
  const pill = 'rounded-full px-2 py-0.5 text-xs';
  if (!status.exists) return <span className={cn(pill, 'bg-[rgb(254_243_199)] text-[rgb(180_83_9)]')}>未下载</span>;
  if (status.loaded) return <span className={cn(pill, 'bg-[rgb(220_252_231)] text-[rgb(21_128_61)]')}>已就绪</span>;
  if (status.loading) return <span className={cn(pill, 'bg-[rgb(254_243_199)] text-[rgb(180_83_9)]')}>加载中</span>;
  return <span className={cn(pill, 'bg-[rgb(254_242_242)] text-[rgb(239_68_68)]')}>无法加载</span>;
}

function ModelTab() {
  const status = useAppStore((s) => s.modelStatus);
  const sized = status.totalBytes > 0;

  return (
    <section className="space-y-3">
      <h3 className="text-sm font-semibold">模型管理</h3>
      <div className="space-y-3 rounded-lg bg-muted/50 p-4">
        <div className="flex items-center justify-between">
          <span className="text-sm">模型状态</span>
          <ModelPill status={status} />
        </div>
        {status.exists && !status.loaded && !status.loading && status.error && (
          <div className="break-all text-xs text-destructive">{status.error}</div>
        )}
        {status.exists && (
          <>
            <div className="flex items-center justify-between gap-4 text-xs">
              <span className="text-muted-foreground">路径</span>
              <span className="max-w-[280px] truncate font-mono" title={status.path}>
                {status.path}
              </span>
            </div>
            <div className="flex items-center justify-between gap-4 text-xs">
              <span className="text-muted-foreground">大小</span>
              <span>{formatFileSize(status.size)}</span>
            </div>
            <Button variant="outline" size="sm" className="w-full" onClick={openModelDir}>
              <HardDrive className="h-3.5 w-3.5" />
              打开模型目录
            </Button>
          </>
        )}
        {status.downloading && (
          <div className="space-y-2">
            <div className="flex items-center justify-between text-xs">
              <span>{status.verifying ? '正在校验模型...' : '下载中...'}</span>
              {sized && <span>{status.progress.toFixed(1)}%</span>}
            </div>
            <div className="h-1.5 overflow-hidden rounded-full bg-muted">
              {sized || status.verifying ? (
                <div
                  className="h-full rounded-full bg-primary transition-[width] duration-300 ease-out"
                  style={{ width: `${status.verifying ? 100 : Math.min(100, Math.max(0, status.progress))}%` }}
                />
              ) : (
                <div className="progress-sweep h-full w-1/3 rounded-full bg-primary" />
              )}
            </div>
            <div className="flex items-center justify-between text-xs text-muted-foreground">
              <span>
                {sized
                  ? `${formatFileSize(status.bytesDownloaded)} / ${formatFileSize(status.totalBytes)}`
                  : formatFileSize(status.bytesDownloaded)}
              </span>
              <span>{status.speed.toFixed(1)} MB/s</span>
            </div>
          </div>
        )}
      </div>
    </section>
  );
}

function AboutTab({ version }: { version: string }) {
  return (
    <div className="flex flex-col items-center gap-4 py-8 text-center">
      <div className="flex h-16 w-16 items-center justify-center rounded-xl bg-primary/10">
        <SlidersHorizontal className="h-8 w-8 text-primary" />
      </div>
      <div>
        <h2 className="text-lg font-bold">酷沃桌面版</h2>
        <p className="mt-1 text-sm text-muted-foreground">AI 智能抠图工具</p>
      </div>
      <div className="space-y-1 text-xs text-muted-foreground">
        <p>版本 {version}</p>
        <p>基于 BiRefNet 模型</p>
        <p>Powered by WebKitGTK + React</p>
      </div>
    </div>
  );
}
