import { SlidersHorizontal } from 'lucide-react';
// The about tab: what the application is, and its version.


export function AboutTab({ version }: { version: string }) {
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
