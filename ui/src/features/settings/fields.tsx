// The small layout pieces the settings sections share: a labelled field, a labelled drop-down
// and the thin separator between groups.
import type { ReactNode } from 'react';
import { Select } from '../../components/ui/select';

export function Field({
  label,
  htmlFor,
  aside,
  children,
}: {
  label: string;
  htmlFor?: string;
  aside?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className="space-y-2">
      <div className="flex items-center justify-between">
        <label htmlFor={htmlFor} className="text-sm font-medium">
          {label}
        </label>
        {aside}
      </div>
      {children}
    </div>
  );
}

export function SelectField({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}) {
  return (
    <Field label={label}>
      <Select aria-label={label} value={value} options={options} onValueChange={onChange} />
    </Field>
  );
}

export function Separator() {
  return <div className="h-px w-full shrink-0 bg-border" />;
}
