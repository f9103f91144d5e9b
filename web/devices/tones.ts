// The three feedback tones of the register and the player that sounds them.

export type ToneName = "sucesso" | "nao-encontrado" | "erro";

export interface ToneNote {
  readonly frequency: number;
  readonly durationMs: number;
}

export interface Tone {
  readonly notes: readonly ToneNote[];
  readonly waveform: OscillatorType;
}

export const feedbackTones: Readonly<Record<ToneName, Tone>> = {
  sucesso: { notes: [{ frequency: 1800, durationMs: 70 }], waveform: "sine" },
  "nao-encontrado": {
    notes: [
      { frequency: 600, durationMs: 110 },
      { frequency: 600, durationMs: 110 },
    ],
    waveform: "sine",
  },
  erro: { notes: [{ frequency: 250, durationMs: 400 }], waveform: "square" },
};

const GAIN = 0.15;
const GAP_SECONDS = 0.05;

/** The part of an audio context the player uses. */
export type ToneContext = Pick<BaseAudioContext, "currentTime" | "destination" | "createOscillator" | "createGain"> &
  Partial<Pick<AudioContext, "state" | "resume">>;

function schedule(context: ToneContext, tone: Tone): void {
  let start = context.currentTime;
  for (const note of tone.notes) {
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = tone.waveform;
    oscillator.frequency.value = note.frequency;
    gain.gain.value = GAIN;
    oscillator.connect(gain);
    gain.connect(context.destination);
    // A node still connected to the output lives as long as the context: the note
    // leaves the graph once it has sounded.
    oscillator.onended = () => {
      oscillator.disconnect();
      gain.disconnect();
    };
    const end = start + note.durationMs / 1000;
    oscillator.start(start);
    oscillator.stop(end);
    start = end + GAP_SECONDS;
  }
}

/** Sounds a tone by name; `prepare` makes the audio context ahead of the first tone. */
export interface TonePlayer {
  (name: ToneName): void;
  prepare(): void;
}

/**
 * A player over one audio context, made by `prepare` (or else at the first tone) and
 * shared by every later one. Making a context builds the audio output, which takes the
 * page's time: a screen prepares it when it opens, not when the first code is read.
 * Notes go on the context only while it runs: one that is not running (made before the
 * first key press, or with no audio output at all, when it never starts) would hold every
 * note put on it for the page's life. A tone asked then asks the context to resume, one
 * request at a time, and the last tone asked meanwhile sounds once it has.
 * Any failure (no audio device, a refused context) is ignored.
 */
export function createTonePlayer(makeContext: () => ToneContext): TonePlayer {
  let context: ToneContext | null = null;
  let resuming = false;
  let waiting: ToneName | null = null;
  const sound = (running: ToneContext, name: ToneName) => {
    try {
      schedule(running, feedbackTones[name]);
    } catch {
      // Without sound the register works the same.
    }
  };
  const wake = (suspended: ToneContext, name: ToneName) => {
    waiting = name;
    if (resuming || !suspended.resume) return;
    resuming = true;
    const woken = () => {
      resuming = false;
      const last = waiting;
      waiting = null;
      if (last !== null && suspended.state === "running") sound(suspended, last);
    };
    try {
      suspended.resume().then(woken, woken);
    } catch {
      resuming = false;
    }
  };
  const play = ((name: ToneName) => {
    try {
      context ??= makeContext();
    } catch {
      return;
    }
    if (context.state === undefined || context.state === "running") sound(context, name);
    else wake(context, name);
  }) as TonePlayer;
  play.prepare = () => {
    try {
      context ??= makeContext();
    } catch {
      // Tried again at the first tone.
    }
  };
  return play;
}

/** Sounds a feedback tone; never fails. */
export const playTone = createTonePlayer(() => new AudioContext());
