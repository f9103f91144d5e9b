// The cash rules' context and refusals, and the reasons the movement dialog offers.

/** Terminal and store copied into the cash events (from the session state). */
export interface CashContext {
  readonly terminalId: string | null;
  readonly storeId: string | null;
}

export type CashErrorCode = "sem-permissao" | "valor-invalido" | "caixa-aberto" | "sem-caixa" | "sem-dinheiro";

/** Refusal of a cash rule; raised before anything is written. Screens word `code` through `cashErrorText`. */
export class CashError extends Error {
  readonly code: CashErrorCode;

  constructor(code: CashErrorCode) {
    super(code);
    this.name = "CashError";
    this.code = code;
  }
}

/** The reasons the movement dialog offers, before "Outro motivo…". */
export const cashMovementReasons: Readonly<Record<"sangria" | "suprimento", readonly string[]>> = {
  sangria: ["Retirada para o cofre", "Pagamento de fornecedor", "Depósito no banco"],
  suprimento: ["Reforço de troco", "Troco trazido pelo gerente"],
};

export const OTHER_REASON = "Outro motivo…";
