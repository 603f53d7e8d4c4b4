// The target size: a template, or a custom size with its ratio lock, and whether the picture
// keeps its proportions inside it. The template choice and the lock live here for the panel's
// lifetime; the rules are in lib/sizeRules.
import { Lock, LockOpen } from 'lucide-react';
import { useState } from 'react';
import { ScrubInput } from '../../components/ScrubInput';
import { Button } from '../../components/ui/button';
import { Switch } from '../../components/ui/switch';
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
import { useAppStore } from '../../store/appStore';
import { SIZE_TEMPLATES, templateIdForSettings } from '../../store/settings';
import { SelectField } from './fields';

const TEMPLATE_OPTIONS = SIZE_TEMPLATES.map((t) => ({ value: t.id, label: t.label }));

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

export function SizeSection() {
  const targetWidth = useAppStore((s) => s.currentSettings.targetWidth);
  const targetHeight = useAppStore((s) => s.currentSettings.targetHeight);
  const maintainAspectRatio = useAppStore((s) => s.currentSettings.maintainAspectRatio);
  const updateSettings = useAppStore((s) => s.updateSettings);
  const [size, setSize] = useState<SizeState>(() => {
    const s = useAppStore.getState().currentSettings;
    return initialSizeState(s, templateIdForSettings(s));
  });

  // Each step reads the settings at that moment: a drag reports many values in a row.
  const current = () => useAppStore.getState().currentSettings;
  const applySize = (step: SizeStep) => {
    setSize(step.state);
    if (Object.keys(step.patch).length > 0) updateSettings(step.patch);
  };
  const onTemplate = (id: string) => {
    const t = SIZE_TEMPLATES.find((x) => x.id === id);
    if (t) applySize(chooseTemplate(size, current(), t));
  };

  return (
    <>
      <SelectField label="尺寸模板" value={size.templateId} options={TEMPLATE_OPTIONS} onChange={onTemplate} />

      {size.templateId === 'custom' && (
        <div className="flex items-end gap-2">
          <SizeField
            id="target-width"
            label="宽度 (px)"
            value={targetWidth ?? DEFAULT_WIDTH}
            onChange={(n) => applySize(editWidth(size, current(), n))}
          />
          <Button
            variant="ghost"
            size="icon"
            title={size.locked ? '解锁宽高比' : '锁定宽高比'}
            aria-label={size.locked ? '解锁宽高比' : '锁定宽高比'}
            onClick={() => setSize(toggleLock(size, current()))}
          >
            {size.locked ? <Lock className="h-4 w-4" /> : <LockOpen className="h-4 w-4" />}
          </Button>
          <SizeField
            id="target-height"
            label="高度 (px)"
            value={targetHeight ?? DEFAULT_HEIGHT}
            onChange={(n) => applySize(editHeight(size, current(), n))}
          />
        </div>
      )}

      {size.templateId !== 'original' && (
        <div className="flex items-center gap-2">
          <Switch
            id="maintain-ar"
            checked={maintainAspectRatio}
            onCheckedChange={(on) => updateSettings({ maintainAspectRatio: on })}
          />
          <label htmlFor="maintain-ar" className="text-sm">
            保持宽高比 (等比缩放居中)
          </label>
        </div>
      )}
    </>
  );
}
