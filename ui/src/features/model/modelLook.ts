// Shared by the model dialog's views.

/** The model's announced size in MB. */
export const MODEL_SIZE_MB = 900;

export const GREEN = 'text-[rgb(34_197_94)]';
export const AMBER = 'text-[rgb(245_158_11)]';
