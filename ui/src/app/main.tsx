import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { useAppStore } from '../store/appStore';
import App from './App';
import '../index.css';

// Only a page driven by WebDriver offers this handle: end-to-end tests read the state behind
// the page (a view's composite, a task's result) through it; a user's window never has it.
if (navigator.webdriver) {
  Object.defineProperty(window, '__QUORV_E2E__', { value: Object.freeze({ store: useAppStore }) });
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary name="App" className="h-screen w-screen">
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
