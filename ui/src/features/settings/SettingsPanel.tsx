// The right-hand column: the processing settings (each edit written to the store at once),
// the start and batch buttons, and the selected task's result with its actions.
import { Download, FolderOpen, Image as ImageIcon, Lock, LockOpen, Play, Settings, Wrench } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { convertFileSrc, openDialog, openInFolder } from '../../bridge';
import type { BgType, Mode, OutputFormat } from '../../bridge/types';
import { DirectionDial } from '../../components/DirectionDial';
import { ScrubInput } from '../../components/ScrubInput';
import { Button } from '../../components/ui/button';
import { Select } from '../../components/ui/select';
import { Slider } from '../../components/ui/slider';
import { Switch } from '../../components/ui/switch';
import { Tooltip } from '../../components/ui/tooltip';
import { formatFileSize } from '../../lib/format';
import { gradientWithAngle, gradientWithColor, shownAngle, stopColors } from '../../lib/gradient';
import {
  chooseTemplate,
  DEFAULT_HEIGHT,
  DEFAULT_WIDTH,
  editHeight,
  editWidth,
  initialSizeState,
  toggleLock,
  type SizeState,
  type SizeStep,
} from '../../lib/sizeRules';
import { selectSelectedTask, useAppStore } from '../../store/appStore';
import { SIZE_TEMPLATES, templateIdForSettings } from '../../store/settings';
import { exportResult } from '../../export';
import { processAllIdle, processSelected } from './processing';

const MODES = [
  { value: 'foreground', label: '保留主体（透明背景）' },
  { value: 'background', label: '保留背景（移除主体）' },
];
const FORMATS = [
  { value: 'png', label: 'PNG (支持透明)' },
  { value: 'jpg', label: 'JPG' },
  { value: 'webp', label: 'WebP' },
];
const BG_TYPES = [
  { value: 'transparent', label: '透明' },
  { value: 'white', label: '白色' },
  { value: 'color', label: '纯色' },
  { value: 'checkerboard', label: '网格' },
  { value: 'image', label: '图片' },
  { value: 'gradient', label: '渐变' },
];
const TEMPLATE_OPTIONS = SIZE_TEMPLATES.map((t) => ({ value: t.id, label: t.label }));
const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'bmp'];

function Field({ label, htmlFor, aside, children }: { label: string; htmlFor?: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-2">
      <div className="flex items-center justify-between">
        <label htmlFor={htmlFor} className="text-sm font-medium">
          {label}
        </label>
        {aside}
      </div>
      {children}
    </div>
  );
}

function SelectField({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}) {
  return (
    <Field label={label}>
      <Select aria-label={label} value={value} options={options} onValueChange={onChange} />
    </Field>
  );
}

function SizeField(props: { id: string; label: string; value: number; onChange: (n: number) => void }) {
  return (
    <div className="flex-1 space-y-2">
      <label htmlFor={props.id} className="text-sm font-medium">
        {props.label}
      </label>
      <ScrubInput id={props.id} value={props.value} onChange={props.onChange} />
    </div>
  );
}

function Separator() {
  return <div className="h-px w-full shrink-0 bg-border" />;
}

async function pickBackgroundImage(): Promise<void> {
  try {
    const picked = await openDialog({ multiple: false, filters: [{ name: '图片', extensions: IMAGE_EXTENSIONS }] });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    useAppStore.getState().updateSettings({ bgImageUrl: convertFileSrc(path) });
  } catch (err) {
    console.warn('Failed to pick background image:', err);
  }
}

export function SettingsPanel({ onOpenPreferences }: { onOpenPreferences: () => void }) {
  const settings = useAppStore((s) => s.currentSettings);
  const updateSettings = useAppStore((s) => s.updateSettings);
  const isProcessing = useAppStore((s) => s.isProcessing);
  const selected = useAppStore(selectSelectedTask);
  const idleCount = useAppStore((s) => s.tasks.filter((t) => t.status === 'idle').length);
  const [size, setSize] = useState<SizeState>(() => {
    const s = useAppStore.getState().currentSettings;
    return initialSizeState(s, templateIdForSettings(s));
  });

  const applySize = (step: SizeStep) => {
    setSize(step.state);
    if (Object.keys(step.patch).length > 0) updateSettings(step.patch);
  };
  const onTemplate = (id: string) => {
    const t = SIZE_TEMPLATES.find((x) => x.id === id);
    if (t) applySize(chooseTemplate(size, useAppStore.getState().currentSettings, t));
  };
  const onWidth = (n: number) => applySize(editWidth(size, useAppStore.getState().currentSettings, n));
  const onHeight = (n: number) => applySize(editHeight(size, useAppStore.getState().currentSettings, n));

  const gradient = settings.bgGradient;
  const [startColor, endColor] = stopColors(gradient);
  const showOpacity = settings.bgType === 'color' || settings.bgType === 'image' || settings.bgType === 'gradient';
  const running = selected?.status === 'processing';
  const result = selected?.result;

  return (
    <aside className="flex w-72 shrink-0 flex-col overflow-y-auto border-l bg-card">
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
        <SelectField label="抠图模式" value={settings.mode} options={MODES} onChange={(v) => updateSettings({ mode: v as Mode })} />
        <SelectField
          label="输出格式"
          value={settings.outputFormat}
          options={FORMATS}
          onChange={(v) => updateSettings({ outputFormat: v as OutputFormat })}
        />
        <SelectField
          label="背景类型"
          value={settings.bgType}
          options={BG_TYPES}
          onChange={(v) => updateSettings({ bgType: v as BgType })}
        />

        {settings.bgType === 'color' && (
          <div className="flex items-center gap-3">
            <input
              type="color"
              aria-label="背景颜色"
              value={settings.bgColor ?? '#ffffff'}
              onChange={(e) => updateSettings({ bgColor: e.target.value.toLowerCase() })}
              className="h-10 w-14 cursor-pointer rounded-md border border-input bg-background p-1"
            />
            <span className="font-mono text-sm">{settings.bgColor ?? '#ffffff'}</span>
          </div>
        )}

        {settings.bgType === 'image' && (
          <div className="space-y-2">
            <Button variant="outline" className="w-full" onClick={() => void pickBackgroundImage()}>
              <ImageIcon className="mr-1 h-4 w-4" />
              选择背景图片
            </Button>
            {settings.bgImageUrl && <p className="text-xs text-muted-foreground">已选择背景图片</p>}
          </div>
        )}

        {settings.bgType === 'gradient' && (
          <>
            <Field label="方向">
              <div className="flex justify-center">
                <DirectionDial
                  angle={shownAngle(gradient)}
                  onChange={(deg) =>
                    updateSettings({ bgGradient: gradientWithAngle(useAppStore.getState().currentSettings.bgGradient, deg) })
                  }
                />
              </div>
            </Field>
            <div className="grid grid-cols-2 gap-3">
              {(['起始色', '结束色'] as const).map((label, i) => (
                <div key={label} className="space-y-2">
                  <label className="text-sm font-medium" htmlFor={`gradient-stop-${i}`}>
                    {label}
                  </label>
                  <input
                    id={`gradient-stop-${i}`}
                    type="color"
                    value={i === 0 ? startColor : endColor}
                    onChange={(e) =>
                      updateSettings({
                        bgGradient: gradientWithColor(
                          useAppStore.getState().currentSettings.bgGradient,
                          i as 0 | 1,
                          e.target.value.toLowerCase(),
                        ),
                      })
                    }
                    className="h-10 w-full cursor-pointer rounded-md border border-input bg-background p-1"
                  />
                </div>
              ))}
            </div>
          </>
        )}

        {showOpacity && (
          <Field label="背景不透明度" aside={<span className="text-sm text-muted-foreground">{settings.bgOpacity ?? 100}%</span>}>
            <Slider
              aria-label="背景不透明度"
              value={settings.bgOpacity ?? 100}
              min={0}
              max={100}
              onValueChange={(v) => updateSettings({ bgOpacity: v })}
            />
          </Field>
        )}

        <SelectField label="尺寸模板" value={size.templateId} options={TEMPLATE_OPTIONS} onChange={onTemplate} />

        {size.templateId === 'custom' && (
          <div className="flex items-end gap-2">
            <SizeField id="target-width" label="宽度 (px)" value={settings.targetWidth ?? DEFAULT_WIDTH} onChange={onWidth} />
            <Button
              variant="ghost"
              size="icon"
              title={size.locked ? '解锁宽高比' : '锁定宽高比'}
              aria-label={size.locked ? '解锁宽高比' : '锁定宽高比'}
              onClick={() => setSize(toggleLock(size, useAppStore.getState().currentSettings))}
            >
              {size.locked ? <Lock className="h-4 w-4" /> : <LockOpen className="h-4 w-4" />}
            </Button>
            <SizeField
              id="target-height"
              label="高度 (px)"
              value={settings.targetHeight ?? DEFAULT_HEIGHT}
              onChange={onHeight}
            />
          </div>
        )}

        {size.templateId !== 'original' && (
          <div className="flex items-center gap-2">
            <Switch
              id="maintain-ar"
              checked={settings.maintainAspectRatio}
              onCheckedChange={(on) => updateSettings({ maintainAspectRatio: on })}
            />
            <label htmlFor="maintain-ar" className="text-sm">
              保持宽高比 (等比缩放居中)
            </label>
          </div>
        )}

        <Field label="输出质量" aside={<span className="text-sm text-muted-foreground">{settings.quality}%</span>}>
          <Slider
            aria-label="输出质量"
            value={settings.quality}
            min={10}
            max={100}
            onValueChange={(v) => updateSettings({ quality: v })}
          />
        </Field>

        <Separator />

        <div className="space-y-2">
          <Button
            className="w-full"
            disabled={!selected || isProcessing || running}
            onClick={() => void processSelected()}
          >
            <Play className="mr-1 h-4 w-4" />
            {running ? '处理中...' : '开始抠图'}
          </Button>
          <Button variant="outline" className="w-full" disabled={isProcessing} onClick={() => void processAllIdle()}>
            <Play className="mr-1 h-4 w-4" />
            {isProcessing ? '批量处理中...' : `批量处理 (${idleCount})`}
          </Button>
        </div>

        {selected && result && (
          <>
            <Separator />
            <div className="space-y-2">
              <Tooltip content="在文件管理器中打开">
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
              <Tooltip content="导出到指定位置">
                <Button variant="outline" className="w-full" onClick={() => void exportResult(selected)}>
                  <Download className="mr-1 h-4 w-4" />
                  另存为...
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
        )}
      </div>
    </aside>
  );
}
