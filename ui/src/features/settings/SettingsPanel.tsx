export function SettingsPanel(_props: { onOpenPreferences: () => void }) {
  return <aside className="w-72 shrink-0 border-l bg-card" />;
}
