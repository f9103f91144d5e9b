/** A dialog's message, announced as an alert; nothing while there is none. */
export function DialogMessage({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p className="message" role="alert">
      {text}
    </p>
  );
}
