import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { useAppStore } from '../store/appStore';
import App from './App';
import '../index.css';

// End-to-end tests read the state behind the page (a view's composite, a task's result) and set
// settings through this handle.
Object.defineProperty(window, '__QUORV_E2E__', { value: Object.freeze({ store: useAppStore }) });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
