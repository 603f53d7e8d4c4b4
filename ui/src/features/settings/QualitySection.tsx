// The output quality, shown for every format (only JPEG output uses it).
import { Slider } from '../../components/ui/slider';
import { useAppStore } from '../../store/appStore';
import { Field } from './fields';

export function QualitySection() {
  const quality = useAppStore((s) => s.currentSettings.quality);
  const updateSettings = useAppStore((s) => s.updateSettings);
  return (
    <Field label="输出质量" aside={<span className="text-sm text-muted-foreground">{quality}%</span>}>
      <Slider aria-label="输出质量" value={quality} min={10} max={100} onValueChange={(v) => updateSettings({ quality: v })} />
    </Field>
  );
}
