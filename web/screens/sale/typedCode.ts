// A code a keyboard reader typed into a text field: where it went, and how it is taken
// out again without the keys typed after it.

/** A code a reader typed into a text field: the field, its text when the code ended, and the part of it that the code typed. */
export interface TypedCode {
  field: HTMLInputElement | HTMLTextAreaElement;
  text: string;
  code: string;
}

/** The field's text without the typed code, as it was when the code ended. */
export function textWithoutCode(typed: TypedCode): string {
  return typed.text.slice(0, typed.text.length - typed.code.length);
}

/**
 * Takes the typed code out of its field. Keys typed after it (the next code of a burst)
 * stay; a field changed otherwise loses the code only when it still ends with it.
 */
export function removeTypedCode(typed: TypedCode): void {
  const { field, text, code } = typed;
  const now = field.value;
  if (now.startsWith(text)) field.value = textWithoutCode(typed) + now.slice(text.length);
  else if (now.endsWith(code)) field.value = now.slice(0, now.length - code.length);
}
