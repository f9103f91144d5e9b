// Attribute presets for PIN fields. The style sheet masks the digits of every
// input[data-pin] with discs, so the field can stay a numeric text field.

/** Keeps password managers from offering to fill or store the field. */
export const passwordManagerIgnore = {
  "data-1p-ignore": "true",
  "data-lpignore": "true",
  "data-bwignore": "true",
  "data-form-type": "other",
} as const;

/** Every PIN field spreads these: a numeric text field named "pin" of at most 6 characters. */
export const pinInputAttributes = {
  name: "pin",
  maxLength: 6,
  type: "text",
  inputMode: "numeric",
  pattern: "[0-9]*",
  autoComplete: "off",
  autoCorrect: "off",
  autoCapitalize: "none",
  spellCheck: false,
  "data-pin": "true",
  ...passwordManagerIgnore,
} as const;
