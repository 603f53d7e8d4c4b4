import { Component, type ErrorInfo, type ReactNode } from 'react';
import { cn } from '../lib/cn';
import { Button } from './ui/button';

interface Props {
  /** What the region is, for the console line. */
  name: string;
  /** Classes that give the fallback the region's place in the layout. */
  className?: string;
  children: ReactNode;
}

interface State {
  failed: boolean;
}

/** Keeps a component that fails while drawing from blanking the whole window: its region shows
 * a short notice with a retry instead, and the rest of the interface goes on. */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.warn('界面组件出错:', this.props.name, error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div
        role="alert"
        className={cn('flex flex-col items-center justify-center gap-2 p-4 text-xs text-muted-foreground', this.props.className)}
      >
        <span>此区域显示出错</span>
        <Button variant="outline" size="sm" onClick={() => this.setState({ failed: false })}>
          重试
        </Button>
      </div>
    );
  }
}
