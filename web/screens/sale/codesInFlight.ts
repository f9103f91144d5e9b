// Codes still on their way to the sale (their product being looked up). A key pressed
// right after a scan (F9, Delete) acts on the sale once they have landed, as the
// operator saw it when pressing it: the payment then has the scanned line.
export interface CodesInFlight {
  /** Counts `work` as a code on its way until it settles; answers it. */
  track<T>(work: Promise<T>): Promise<T>;
  /** Runs `step` now when no code is on its way, else once every code on its way has landed. */
  afterCodes(step: () => void): void;
}

export function codesInFlight(): CodesInFlight {
  let pending = 0;
  const waiting: (() => void)[] = [];
  const landed = () => {
    pending--;
    if (pending === 0) for (const step of waiting.splice(0)) step();
  };
  return {
    track(work) {
      pending++;
      work.then(landed, landed);
      return work;
    },
    afterCodes(step) {
      if (pending === 0) step();
      else waiting.push(step);
    },
  };
}
