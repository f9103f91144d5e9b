// Time limits of cloud requests: a cloud or a proxy that holds a request open, or
// sends its body a trickle at a time, fails the call instead of holding the caller.

/** How long a cloud request may take, in milliseconds. */
export interface CloudLimits {
  /** From sending the request to the answer's status and headers (connection included). */
  answerMs: number;
  /** From sending the request to the last byte of the answer's body. */
  wholeMs: number;
}

/**
 * Generous for the largest catalogue page on a slow line, short enough that a
 * synchronisation cycle (or a screen) never waits for ever.
 */
export const cloudLimits: CloudLimits = { answerMs: 30_000, wholeMs: 120_000 };

/** The answer of a request read whole: its status and its body as text (null when the body broke off). */
export interface TextAnswer {
  status: number;
  text: string | null;
}

/** The same, with the body as `read` gave it. */
export interface BodyAnswer<T> {
  status: number;
  body: T | null;
}

function timeoutReason(what: string, ms: number): DOMException {
  return new DOMException(`${what}: o servidor não respondeu em ${ms} ms`, "TimeoutError");
}

/**
 * Sends a request and reads its body as text within the limits. Past a limit the
 * request is aborted (its body too) and the call fails with a DOMException named
 * "TimeoutError"; when the caller's own signal aborts, with that signal's reason.
 * The body read itself is raced against the abort, so a platform that went on
 * reading after the abort cannot hold the call. A body that breaks off on its own
 * answers null.
 */
export async function fetchText(send: typeof fetch, url: string, init: RequestInit, limits: CloudLimits = cloudLimits): Promise<TextAnswer> {
  const answer = await fetchBody(send, url, init, (response) => response.text(), limits);
  return { status: answer.status, text: answer.body };
}

/** `fetchText` with the body read by `read` (its bytes, say), under the same limits. */
export async function fetchBody<T>(
  send: typeof fetch,
  url: string,
  init: RequestInit,
  read: (response: Response) => Promise<T>,
  limits: CloudLimits = cloudLimits,
): Promise<BodyAnswer<T>> {
  const controller = new AbortController();
  const caller = init.signal ?? null;
  let fail!: (reason: unknown) => void;
  const aborted = new Promise<never>((_resolve, reject) => (fail = reject));
  aborted.catch(() => undefined);
  const stop = (reason: unknown) => {
    fail(reason);
    controller.abort(reason);
  };
  const onCallerAbort = () => stop(caller?.reason);
  if (caller?.aborted) onCallerAbort();
  else caller?.addEventListener("abort", onCallerAbort, { once: true });
  const wholeTimer = setTimeout(() => stop(timeoutReason("resposta incompleta", limits.wholeMs)), limits.wholeMs);
  let answerTimer: ReturnType<typeof setTimeout> | undefined = setTimeout(
    () => stop(timeoutReason("sem resposta", limits.answerMs)),
    limits.answerMs,
  );
  try {
    const response = await Promise.race([send(url, { ...init, signal: controller.signal }), aborted]);
    clearTimeout(answerTimer);
    answerTimer = undefined;
    const body = await Promise.race([
      read(response).catch(() => {
        if (controller.signal.aborted) throw controller.signal.reason;
        return null;
      }),
      aborted,
    ]);
    return { status: response.status, body };
  } finally {
    clearTimeout(answerTimer);
    clearTimeout(wholeTimer);
    caller?.removeEventListener("abort", onCallerAbort);
  }
}

/** Whether a failure is a cloud request that ran out of time. */
export function isTimeout(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "TimeoutError";
}
