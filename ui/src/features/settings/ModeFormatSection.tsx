// The matting mode and the output format.
import type { Mode, OutputFormat } from '../../bridge/types';
import { useAppStore } from '../../store/appStore';
import { SelectField } from './fields';

const MODES = [
  { value: 'foreground', label: '保留主体（透明背景）' },
  { value: 'background', label: '保留背景（移除主体）' },
];
const FORMATS = [
  { value: 'png', label: 'PNG (支持透明)' },
  { value: 'jpg', label: 'JPG' },
  { value: 'webp', label: 'WebP' },
];

export function ModeFormatSection() {
  const mode = useAppStore((s) => s.currentSettings.mode);
  const outputFormat = useAppStore((s) => s.currentSettings.outputFormat);
  const updateSettings = useAppStore((s) => s.updateSettings);
  return (
    <>
      <SelectField label="抠图模式" value={mode} options={MODES} onChange={(v) => updateSettings({ mode: v as Mode })} />
      <SelectField
        label="输出格式"
        value={outputFormat}
        options={FORMATS}
        onChange={(v) => updateSettings({ outputFormat: v as OutputFormat })}
      />
    </>
  );
}
