// The errors of cloud calls.

/**
 * A cloud call the cloud answered outside 200-299, or one not sent because the
 * register is not paired (status 0, code "not-paired"). Network failures are not
 * ApiErrors: the platform's own error reaches the caller.
 */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
  ) {
    super(`${status} ${code}`);
    this.name = "ApiError";
  }
}

/** The exchange lookup was not sent because the register is not paired. */
export class ReturnNotPairedError extends Error {
  constructor() {
    super("Caixa não pareado");
    this.name = "ReturnNotPairedError";
  }
}
