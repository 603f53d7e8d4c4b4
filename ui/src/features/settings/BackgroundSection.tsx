// The background of the result: its type and, by type, the colour, the picture, the gradient's
// direction and colours, and the opacity.
import { Image as ImageIcon } from 'lucide-react';
import { convertFileSrc, openDialog } from '../../bridge';
import type { BgType } from '../../bridge/types';
import { DirectionDial } from '../../components/DirectionDial';
import { Button } from '../../components/ui/button';
import { Slider } from '../../components/ui/slider';
import { gradientWithAngle, gradientWithColor, shownAngle, stopColors } from '../../lib/gradient';
import { BACKGROUND_IMAGE_EXTENSIONS } from '../../lib/imageFiles';
import { useAppStore } from '../../store/appStore';
import { Field, SelectField } from './fields';

const BG_TYPES = [
  { value: 'transparent', label: '透明' },
  { value: 'white', label: '白色' },
  { value: 'color', label: '纯色' },
  { value: 'checkerboard', label: '网格' },
  { value: 'image', label: '图片' },
  { value: 'gradient', label: '渐变' },
];

async function pickBackgroundImage(): Promise<void> {
  try {
    const picked = await openDialog({ multiple: false, filters: [{ name: '图片', extensions: [...BACKGROUND_IMAGE_EXTENSIONS] }] });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    useAppStore.getState().updateSettings({ bgImageUrl: convertFileSrc(path) });
  } catch (err) {
    console.warn('Failed to pick background image:', err);
  }
}

function GradientControls() {
  const gradient = useAppStore((s) => s.currentSettings.bgGradient);
  const updateSettings = useAppStore((s) => s.updateSettings);
  const [startColor, endColor] = stopColors(gradient);
  // The store's gradient at the moment of the edit: several edits may come in one frame.
  const stored = () => useAppStore.getState().currentSettings.bgGradient;
  return (
    <>
      <Field label="方向">
        <div className="flex justify-center">
          <DirectionDial
            angle={shownAngle(gradient)}
            onChange={(deg) => updateSettings({ bgGradient: gradientWithAngle(stored(), deg) })}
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
                updateSettings({ bgGradient: gradientWithColor(stored(), i as 0 | 1, e.target.value.toLowerCase()) })
              }
              className="h-10 w-full cursor-pointer rounded-md border border-input bg-background p-1"
            />
          </div>
        ))}
      </div>
    </>
  );
}

export function BackgroundSection() {
  const bgType = useAppStore((s) => s.currentSettings.bgType);
  const bgColor = useAppStore((s) => s.currentSettings.bgColor ?? '#ffffff');
  const bgImageUrl = useAppStore((s) => s.currentSettings.bgImageUrl);
  const bgOpacity = useAppStore((s) => s.currentSettings.bgOpacity ?? 100);
  const updateSettings = useAppStore((s) => s.updateSettings);
  const showOpacity = bgType === 'color' || bgType === 'image' || bgType === 'gradient';
  return (
    <>
      <SelectField
        label="背景类型"
        value={bgType}
        options={BG_TYPES}
        onChange={(v) => updateSettings({ bgType: v as BgType })}
      />

      {bgType === 'color' && (
        <div className="flex items-center gap-3">
          <input
            type="color"
            aria-label="背景颜色"
            value={bgColor}
            onChange={(e) => updateSettings({ bgColor: e.target.value.toLowerCase() })}
            className="h-10 w-14 cursor-pointer rounded-md border border-input bg-background p-1"
          />
          <span className="font-mono text-sm">{bgColor}</span>
        </div>
      )}

      {bgType === 'image' && (
        <div className="space-y-2">
          <Button variant="outline" className="w-full" onClick={() => void pickBackgroundImage()}>
            <ImageIcon className="mr-1 h-4 w-4" />
            选择背景图片
          </Button>
          {bgImageUrl && <p className="text-xs text-muted-foreground">已选择背景图片</p>}
        </div>
      )}

      {bgType === 'gradient' && <GradientControls />}

      {showOpacity && (
        <Field label="背景不透明度" aside={<span className="text-sm text-muted-foreground">{bgOpacity}%</span>}>
          <Slider
            aria-label="背景不透明度"
            value={bgOpacity}
            min={0}
            max={100}
            onValueChange={(v) => updateSettings({ bgOpacity: v })}
          />
        </Field>
      )}
    </>
  );
}
