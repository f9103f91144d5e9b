/**
 * A dialog's message line: the message announced as an alert, else a progress
 * text (such as "Verificando…") in a neutral style, else nothing.
 */
export function DialogMessage({ text, progress = null }: { text: string | null; progress?: string | null }) {
  if (text === null && progress === null) return null;
  if (text === null) {
    return (
      <p className="message progress" role="status">
        {progress}
      </p>
    );
  }
  return (
    <p className="message" role="alert">
      {text}
    </p>
  );
}
