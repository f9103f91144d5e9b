// Keyboard-wedge barcode readers type a code as a fast burst of keys ended by Enter. The
// detector tells such bursts from a person typing by the time between keys, so a code
// can be scanned wherever the focus is.

/** One code read by any reader. */
export interface ScannedCode {
  code: string;
  /** Wedge: from the first character to the ending key (or the last character); else 0. */
  durationMs: number;
  /** Wedge: the number of characters; else 0. */
  length: number;
}

export interface WedgeConfig {
  /** The longest pause between two keys of one burst. */
  maxGapMs: number;
  /** The longest pause across which two bursts still join into one code. */
  joinGapMs: number;
  /** The fewest characters of a code. */
  minLength: number;
  /** The key that ends a code, or "none" when a pause ends it. */
  suffix: string;
}

export const defaultWedgeConfig: Readonly<WedgeConfig> = Object.freeze({
  maxGapMs: 50,
  joinGapMs: 300,
  minLength: 4,
  suffix: "Enter",
});

interface Entry {
  char: string;
  at: number;
}

const KEPT_ENTRIES = 512;

/** A printable key: its name is one character (one code point). */
function isCharacterKey(key: string): boolean {
  return key.length > 0 && key.length <= 2 && [...key].length === 1;
}

export class WedgeDetector {
  private buffer: Entry[] = [];

  constructor(readonly config: Readonly<WedgeConfig> = defaultWedgeConfig) {}

  /** How many keys are held (the last 513 at most). */
  get held(): number {
    return this.buffer.length;
  }

  /** One key: a code when this key ends one, else null. Any other key than a character empties the buffer. */
  feed(key: string, at: number): ScannedCode | null {
    if (isCharacterKey(key)) {
      if (this.buffer.length > KEPT_ENTRIES) this.buffer.shift();
      this.buffer.push({ char: key, at });
      return null;
    }
    const result = key === this.config.suffix ? this.take(at) : null;
    this.buffer = [];
    return result;
  }

  /** Suffix "none" only: the code ended by the pause since its last character, once the pause is long enough. */
  flush(now: number): ScannedCode | null {
    if (this.config.suffix !== "none" || this.buffer.length === 0) return null;
    const last = this.buffer[this.buffer.length - 1].at;
    if (now - last <= this.config.maxGapMs) return null;
    const result = this.take(last);
    this.buffer = [];
    return result;
  }

  /** The held keys cut into bursts: a key more than `maxGapMs` after the one before starts a new one. */
  segments(): Entry[][] {
    const bursts: Entry[][] = [];
    let previous: Entry | null = null;
    for (const entry of this.buffer) {
      if (previous === null || entry.at - previous.at > this.config.maxGapMs) bursts.push([entry]);
      else bursts[bursts.length - 1].push(entry);
      previous = entry;
    }
    return bursts;
  }

  /** The code that ends at `t`: the last burst with the bursts before it that join it. */
  take(t: number): ScannedCode | null {
    const { maxGapMs, joinGapMs, minLength } = this.config;
    const bursts = this.segments();
    if (bursts.length === 0) return null;
    let candidate = bursts[bursts.length - 1];
    if (t - candidate[candidate.length - 1].at > maxGapMs) return null;
    for (let j = bursts.length - 2; j >= 0; j--) {
      const before = bursts[j];
      const closeEnough = candidate[0].at - before[before.length - 1].at <= joinGapMs;
      const noQuantity = !before.some((entry) => entry.char === "*");
      const burstLike =
        before.length >= 2 || j === 0 || before[0].at - bursts[j - 1][bursts[j - 1].length - 1].at > joinGapMs;
      if (!(closeEnough && noQuantity && burstLike)) break;
      candidate = [...before, ...candidate];
    }
    if (candidate.length < minLength) return null;
    return {
      code: candidate.map((entry) => entry.char).join(""),
      durationMs: t - candidate[0].at,
      length: candidate.length,
    };
  }
}

/**
 * Feeds the keys that reach `target` (in the capture phase, before any other handler of
 * it) to a detector and hands each code to `onCode` with the key event that ended it
 * (none when a pause ended it). With suffix "none" the pause is checked 2 x `maxGapMs`
 * after the last character key, against `now` (the clock of the events' time stamps).
 * Answers the function that stops listening.
 */
// A reader types capitals and symbols with Shift held, as a keyboard does: a modifier pressed on
// its own is not a key of the code and never reaches the detector (which empties its buffer on
// any non-character key). Chords with Control, Alt or Meta are the operator's shortcuts.
const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "Fn"]);

function isReaderKey(event: KeyboardEvent): boolean {
  if (event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return false;
  return !MODIFIER_KEYS.has(event.key);
}

export function listenWedge(
  target: EventTarget,
  onCode: (code: ScannedCode, event: KeyboardEvent | null) => void,
  config: Readonly<WedgeConfig> = defaultWedgeConfig,
  now: () => number = () => performance.now(),
): () => void {
  const detector = new WedgeDetector(config);
  let timer: ReturnType<typeof setTimeout> | undefined;
  // A key's time stamp can run ahead of the timer (it is taken when the key was made):
  // while the pause is not long enough yet, the keys stay held and the check comes again.
  const checkPause = () => {
    const code = detector.flush(now());
    if (code) onCode(code, null);
    else if (detector.held > 0) timer = setTimeout(checkPause, config.maxGapMs);
  };
  const onKey = (event: Event) => {
    const key = event as KeyboardEvent;
    if (!isReaderKey(key)) return;
    const code = detector.feed(key.key, key.timeStamp);
    if (config.suffix === "none" && isCharacterKey(key.key)) {
      clearTimeout(timer);
      timer = setTimeout(checkPause, 2 * config.maxGapMs);
    }
    if (code) onCode(code, key);
  };
  target.addEventListener("keydown", onKey, { capture: true });
  return () => {
    clearTimeout(timer);
    target.removeEventListener("keydown", onKey, { capture: true });
  };
}
