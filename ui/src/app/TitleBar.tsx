import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from 'react';
import { startDragging } from '../bridge';
import { cn } from '../lib/cn';
import { LOGO_URL } from './logo';

export type Platform = 'macos' | 'windows' | 'linux' | 'none';

/** The platform named by a user-agent text. */
export function platformOf(userAgent: string): Platform {
  const ua = userAgent.toLowerCase();
  if (ua.includes('mac')) return 'macos';
  if (ua.includes('win')) return 'windows';
  if (ua.includes('linux')) return 'linux';
  return 'none';
}

export interface TitleBarProps {
  /** Called once the bar's own logo is decoded (or failed to load): from then on every frame
   * that shows the bar shows its logo. */
  onLogoReady?: () => void;
}

export function TitleBar({ onLogoReady }: TitleBarProps) {
  const [platform, setPlatform] = useState<Platform>('none');
  // Worked out once the bar is there, before it is painted: the first frame has its final padding.
  useLayoutEffect(() => setPlatform(platformOf(navigator.userAgent)), []);

  // This very element, not another image of the same address: the web view may load an
  // element's picture anew, and only its own decode says that the next paint can draw it.
  const logo = useRef<HTMLImageElement>(null);
  useEffect(() => {
    const img = logo.current;
    if (!onLogoReady || !img) return;
    let gone = false;
    const ready = () => {
      if (!gone) onLogoReady();
    };
    if (typeof img.decode !== 'function') {
      ready();
    } else {
      img.decode().then(ready, (err: unknown) => {
        console.warn('标志图片加载失败:', err);
        ready();
      });
    }
    return () => {
      gone = true;
    };
  }, [onLogoReady]);

  // Only the primary button moves the window.
  const onPointerDown = (e: PointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    startDragging().catch((err) => console.warn('窗口拖动失败:', err));
  };

  return (
    <header
      data-testid="title-bar"
      onPointerDown={onPointerDown}
      className={cn(
        'flex h-8 shrink-0 select-none items-center justify-between border-b border-border/50',
        'bg-background/80 backdrop-blur-[4px]',
        platform === 'macos' ? 'pl-20' : 'pl-3',
        platform === 'windows' || platform === 'linux' ? 'pr-36' : 'pr-3',
      )}
    >
      <div className="flex items-center gap-2">
        <img
          ref={logo}
          src={LOGO_URL}
          alt="Quorv"
          draggable={false}
          decoding="sync"
          className="h-5 w-5 object-contain"
        />
        <span className="text-sm font-semibold">Quorv Desktop</span>
        <span className="ml-1 text-xs text-muted-foreground">酷沃桌面版</span>
      </div>
      <span className="text-xs text-muted-foreground">本地 AI 抠图</span>
    </header>
  );
}
