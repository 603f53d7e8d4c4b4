export function PreferencesDialog(_props: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return null;
}
