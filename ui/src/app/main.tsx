import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { exportResult } from '../features/preview';
import { useAppStore } from '../store/appStore';
import App from './App';
import '../index.css';

// End-to-end tests reach the store and the export flow through this handle where the controls
// that drive them are not on the page.
Object.defineProperty(window, '__QUORV_E2E__', {
  value: Object.freeze({ store: useAppStore, exportResult }),
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
