import { useEffect, useState } from 'react';
import TitleBar from './TitleBar';
import { FILE_DROP_EVENT, getVersion, invoke, listen, type FileDropPayload } from './bridge';

type ModelState = 'checking' | 'loaded' | 'missing' | 'failed';

const MODEL_TEXT: Record<ModelState, string> = {
  checking: '正在检查模型...',
  loaded: '模型已加载',
  missing: '模型未加载',
  failed: '模型状态未知',
};

export default function App() {
  const [model, setModel] = useState<ModelState>('checking');
  const [version, setVersion] = useState('');
  const [dropped, setDropped] = useState<string[]>([]);

  useEffect(() => {
    invoke<boolean>('is_model_loaded')
      .then((loaded) => setModel(loaded ? 'loaded' : 'missing'))
      .catch((err) => {
        console.warn('模型检查失败:', err);
        setModel('failed');
      });
    getVersion()
      .then(setVersion)
      .catch((err) => console.warn('版本查询失败:', err));
  }, []);

  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let gone = false;
    listen<FileDropPayload>(FILE_DROP_EVENT, (e) => {
      setDropped((old) => [...old, ...e.payload.paths]);
    })
      .then((fn) => (gone ? fn() : (unlisten = fn)))
      .catch((err) => console.warn('文件拖放订阅失败:', err));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  return (
    <div className="app">
      <TitleBar />
      <main className="app-main">
        <h1>Quorv Desktop</h1>
        <p id="model-status" data-state={model}>
          {MODEL_TEXT[model]}
        </p>
        {version && <p className="muted">版本 {version}</p>}
        {dropped.length > 0 && (
          <ul className="dropped">
            {dropped.map((p, i) => (
              <li key={`${i}-${p}`}>{p}</li>
            ))}
          </ul>
        )}
      </main>
    </div>
  );
}
