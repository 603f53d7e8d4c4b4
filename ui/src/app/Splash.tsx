import { Spinner } from '../components/ui/spinner';

export function Splash() {
  return (
    <div className="flex h-full w-full flex-col items-center justify-center bg-background">
      <div className="mb-4 flex h-16 w-16 items-center justify-center rounded-2xl bg-primary/10">
        <Spinner className="h-8 w-8 text-primary" />
      </div>
      <div className="text-lg font-semibold">酷沃桌面版</div>
      <div className="mt-1 text-sm text-muted-foreground">正在初始化...</div>
    </div>
  );
}
