import { describe, expect, it } from "vitest";
import { createTonePlayer, type ToneContext } from "./tones";

interface Played {
  type: string;
  frequency: number;
  gain: number;
  start: number;
  stop: number;
}

function fakeContext(currentTime: number) {
  const played: Played[] = [];
  const destination = {} as AudioDestinationNode;
  const context = {
    currentTime,
    destination,
    createGain() {
      const node = { gain: { value: 1 }, connect: (to: unknown) => expect(to).toBe(destination), disconnect: () => undefined };
      return node as unknown as GainNode;
    },
    createOscillator() {
      const entry: Played = { type: "", frequency: 0, gain: 0, start: -1, stop: -1 };
      const oscillator = {
        frequency: { value: 0 },
        set type(t: string) {
          entry.type = t;
        },
        onended: null as (() => void) | null,
        connect(gain: GainNode) {
          entry.gain = gain.gain.value;
        },
        disconnect: () => undefined,
        start(at: number) {
          entry.frequency = oscillator.frequency.value;
          entry.start = at;
        },
        stop(at: number) {
          entry.stop = at;
          played.push(entry);
        },
      };
      return oscillator as unknown as OscillatorNode;
    },
  } satisfies ToneContext;
  return { context, played };
}

describe("playTone", () => {
  it.each([
    ["sucesso", [{ type: "sine", frequency: 1800, gain: 0.15, start: 2, stop: 2.07 }]],
    [
      "nao-encontrado",
      [
        { type: "sine", frequency: 600, gain: 0.15, start: 2, stop: 2.11 },
        { type: "sine", frequency: 600, gain: 0.15, start: 2.16, stop: 2.27 },
      ],
    ],
    ["erro", [{ type: "square", frequency: 250, gain: 0.15, start: 2, stop: 2.4 }]],
  ] as const)("%s plays its notes", (name, notes) => {
    const { context, played } = fakeContext(2);
    createTonePlayer(() => context)(name);
    expect(played).toHaveLength(notes.length);
    played.forEach((p, i) => {
      expect(p.type).toBe(notes[i].type);
      expect(p.frequency).toBe(notes[i].frequency);
      expect(p.gain).toBe(notes[i].gain);
      expect(p.start).toBeCloseTo(notes[i].start, 9);
      expect(p.stop).toBeCloseTo(notes[i].stop, 9);
    });
  });

  it("shares one context and lets tones overlap", () => {
    const { context, played } = fakeContext(5);
    let made = 0;
    const play = createTonePlayer(() => {
      made += 1;
      return context;
    });
    play("erro");
    play("sucesso");
    expect(made).toBe(1);
    expect(played.map((p) => p.start)).toEqual([5, 5]);
  });

  it("makes its context when prepared, once, and plays on it", () => {
    const { context, played } = fakeContext(1);
    let made = 0;
    const play = createTonePlayer(() => {
      made += 1;
      return context;
    });
    play.prepare();
    expect(made).toBe(1);
    play("sucesso");
    expect(made).toBe(1);
    expect(played).toHaveLength(1);
  });

  it("wakes a suspended context", () => {
    let resumed = 0;
    const suspended = {
      ...fakeContext(0).context,
      state: "suspended" as AudioContextState,
      resume: () => {
        resumed += 1;
        return Promise.reject(new Error("sem gesto do usuário"));
      },
    };
    createTonePlayer(() => suspended)("sucesso");
    expect(resumed).toBe(1);
  });

  it("stays silent when there is no audio", () => {
    const play = createTonePlayer(() => {
      throw new Error("sem dispositivo de áudio");
    });
    expect(() => play("erro")).not.toThrow();
    expect(() => play.prepare()).not.toThrow();
    const broken = {
      ...fakeContext(0).context,
      createOscillator: () => {
        throw new Error("recusado");
      },
    };
    expect(() => createTonePlayer(() => broken)("sucesso")).not.toThrow();
  });
});

/**
 * A context whose nodes count their connections to the output, as the browser keeps
 * them: `live` is how many nodes are connected (to another node or to the output) now.
 */
function graphContext(state: AudioContextState, resume: () => Promise<void>) {
  const connected = new Set<object>();
  const ended: (() => void)[] = [];
  let oscillators = 0;
  const node = () => {
    const self = {
      connect: () => void connected.add(self),
      disconnect: () => void connected.delete(self),
    };
    return self;
  };
  const context = {
    currentTime: 0,
    destination: {} as AudioDestinationNode,
    state,
    resume,
    createGain: () => ({ ...node(), gain: { value: 1 } }) as unknown as GainNode,
    createOscillator() {
      oscillators += 1;
      const oscillator = {
        ...node(),
        frequency: { value: 0 },
        type: "sine",
        onended: null as (() => void) | null,
        start: () => undefined,
        stop: () => ended.push(() => oscillator.onended?.()),
      };
      return oscillator as unknown as OscillatorNode;
    },
  } satisfies ToneContext;
  return {
    context,
    live: () => connected.size,
    oscillators: () => oscillators,
    /** Every note scheduled so far reaches its end. */
    endAll: () => ended.splice(0).forEach((end) => end()),
  };
}

describe("a day of tones", () => {
  it("leaves no node connected once its notes have ended", () => {
    const graph = graphContext("running", () => Promise.resolve());
    const play = createTonePlayer(() => graph.context);
    for (let i = 0; i < 1000; i++) play(i % 10 === 0 ? "nao-encontrado" : "sucesso");
    expect(graph.oscillators()).toBe(1100);
    expect(graph.live()).toBe(2200);
    graph.endAll();
    expect(graph.live()).toBe(0);
  });

  it("puts nothing on a context that never starts, and asks it to resume once at a time", () => {
    let resumes = 0;
    const graph = graphContext("suspended", () => {
      resumes += 1;
      return new Promise<void>(() => undefined);
    });
    const play = createTonePlayer(() => graph.context);
    play.prepare();
    for (let i = 0; i < 1000; i++) play("sucesso");
    expect(graph.oscillators()).toBe(0);
    expect(graph.live()).toBe(0);
    expect(resumes).toBe(1);
  });

  it("sounds the last tone asked while the context was resuming, once it runs", async () => {
    let started: () => void = () => undefined;
    const graph = graphContext("suspended", () => new Promise<void>((resolve) => (started = resolve)));
    const play = createTonePlayer(() => graph.context);
    play("sucesso");
    play("erro");
    play("nao-encontrado");
    expect(graph.oscillators()).toBe(0);
    graph.context.state = "running";
    started();
    await Promise.resolve();
    expect(graph.oscillators()).toBe(2);
    play("sucesso");
    expect(graph.oscillators()).toBe(3);
  });

  it("asks again after a resume that failed, and sounds nothing meanwhile", async () => {
    let resumes = 0;
    const graph = graphContext("suspended", () => {
      resumes += 1;
      return Promise.reject(new Error("sem saída de áudio"));
    });
    const play = createTonePlayer(() => graph.context);
    play("sucesso");
    await Promise.resolve();
    play("sucesso");
    expect(resumes).toBe(2);
    expect(graph.oscillators()).toBe(0);
  });
});
