// Long text in pieces. The host's web view converts a message of a megabyte on its
// main loop in tens of milliseconds, during which no other call is answered; a
// catalogue page's statements are therefore cut where they are written (in a worker)
// and cross to the host a piece at a time.

/** The longest piece: about half a millisecond of the host's conversion, the longest a lookup waits behind one. */
export const TEXT_PIECE_LENGTH = 32 * 1024;

/** JSON text in pieces that join into it. */
export type JsonPieces = readonly string[];

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** The text cut into pieces of at most `length` characters, never between the two halves of a character outside the BMP. */
export function cutText(text: string, length: number = TEXT_PIECE_LENGTH): string[] {
  const pieces: string[] = [];
  for (let at = 0; at < text.length;) {
    let end = Math.min(at + length, text.length);
    if (end < text.length && end - at > 1 && isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
    pieces.push(text.slice(at, end));
    at = end;
  }
  return pieces;
}
