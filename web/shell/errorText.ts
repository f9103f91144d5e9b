/**
 * The text of a failure: the host's rejections are plain strings, the page's own
 * failures are Errors; anything else is written as text.
 */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
