// Row identifiers: 36-character lower-case hex (8-4-4-4-12) made of the 48-bit
// millisecond time, version 7, a 12-bit counter, the variant bits and random bits.
// Ids made in one load of the page sort, as texts, in the order they were made.

export type RandomFill = (bytes: Uint8Array) => Uint8Array;

export interface IdSource {
  /** The current time in milliseconds since the epoch. */
  now: () => number;
  /** Fills the array with random bytes. */
  random: RandomFill;
}

const cryptoRandom: RandomFill = (bytes) => globalThis.crypto.getRandomValues(bytes);

function hex(bytes: Uint8Array): string {
  let text = "";
  for (const b of bytes) text += b.toString(16).padStart(2, "0");
  return `${text.slice(0, 8)}-${text.slice(8, 12)}-${text.slice(12, 16)}-${text.slice(16, 20)}-${text.slice(20)}`;
}

/**
 * An id generator with its own last time and counter. `newId(at)` makes an id for
 * the instant `at` (default now); an instant not after the last one used keeps the
 * last time and counts up, so the ids still sort in creation order.
 */
export function createIdGenerator(source: Partial<IdSource> = {}): (at?: number) => string {
  const now = source.now ?? Date.now;
  const random = source.random ?? cryptoRandom;
  let lastTime = -1;
  let counter = 0;

  return (at?: number) => {
    // An instant that is not a number would corrupt the last time used: take now.
    const requested = at ?? now();
    const t = Math.floor(Number.isFinite(requested) ? requested : now());
    const bytes = random(new Uint8Array(16));
    if (t <= lastTime) {
      counter = (counter + 1) & 0xfff;
      if (counter === 0) lastTime += 1;
    } else {
      lastTime = t;
      counter = bytes[6] & 0x07;
    }
    let time = lastTime;
    for (let i = 5; i >= 0; i--) {
      bytes[i] = time % 256;
      time = Math.floor(time / 256);
    }
    bytes[6] = 0x70 | (counter >> 8);
    bytes[7] = counter & 0xff;
    bytes[8] = 0x80 | (bytes[8] & 0x3f);
    return hex(bytes);
  };
}

/** The page's id generator. */
export const newId: (at?: number) => string = createIdGenerator();
