import { Upload } from 'lucide-react';

export function DropOverlay() {
  return (
    <div
      data-testid="drop-overlay"
      className="absolute inset-0 z-40 flex items-center justify-center bg-background/80 backdrop-blur-[4px]"
    >
      <div className="flex flex-col items-center gap-4 rounded-2xl border-2 border-dashed border-primary bg-primary/5 p-12 animate-drop-pulse">
        <Upload className="h-16 w-16 text-primary" />
        <div className="text-xl font-semibold text-primary">释放以添加图片</div>
        <div className="mt-1 text-sm text-muted-foreground">支持 JPG、PNG、WebP 格式</div>
      </div>
    </div>
  );
}
