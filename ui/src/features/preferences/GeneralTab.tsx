import { Folder, RotateCcw } from 'lucide-react';
import { selectOutputDir, type ProcessingSettings } from '../../bridge';
import { Button } from '../../components/ui/button';
import { Input } from '../../components/ui/input';
import { Switch } from '../../components/ui/switch';
import { useAppStore } from '../../store/appStore';
import { DEFAULT_APP_SETTINGS, DEFAULT_SETTINGS } from '../../store/settings';

// The general tab: where results go, the export switches, and the defaults new images get.

function chooseOutputDir() {
  selectOutputDir()
    .then((dir) => {
      if (dir) useAppStore.getState().updateAppSettings({ outputDir: dir });
    })
    .catch((err) => console.warn('选择输出目录失败:', err));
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

export function GeneralTab() {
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
