import type { MouseEvent } from 'react';
import { startDragging } from './bridge';

// Leaves room for the window buttons where the platform puts them.
function titleBarClass(): string {
  const ua = navigator.userAgent.toLowerCase();
  if (ua.includes('mac')) return 'titlebar mac';
  if (ua.includes('win') || ua.includes('linux')) return 'titlebar buttons-right';
  return 'titlebar';
}

export default function TitleBar() {
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    startDragging().catch((err) => console.warn('窗口拖动失败:', err));
  };
  return (
    <header className={titleBarClass()} onMouseDown={onMouseDown}>
      <div className="titlebar-left">
        <img src="/logo.png" alt="Quorv" draggable={false} className="titlebar-logo" />
        <span className="titlebar-name">Quorv Desktop</span>
        <span className="titlebar-sub">酷沃桌面版</span>
      </div>
      <span className="titlebar-right">本地 AI 抠图</span>
    </header>
  );
}
