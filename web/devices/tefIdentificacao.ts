// The transaction number of a TEF exchange.

/** A random integer from 0 to 99. */
function randomHundred(): number {
  return globalThis.crypto.getRandomValues(new Uint32Array(1))[0] % 100;
}

/** (whole seconds of the instant, modulo 1,000,000) x 100 + a random 0-99: at most eight digits. */
export function tefIdentificacao(at: number = Date.now(), random: () => number = randomHundred): number {
  return (Math.floor(at / 1000) % 1_000_000) * 100 + random();
}
