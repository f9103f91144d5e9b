// A cash session and its movements as the register stores them.

export type CashMovementType = "abertura" | "suprimento" | "sangria" | "venda_dinheiro" | "devolucao" | "fechamento" | "troco";

/** The movements that take cash out of the drawer; every other one puts cash in. */
export const CASH_OUT_TYPES = ["sangria", "troco", "devolucao"] as const satisfies readonly CashMovementType[];

export interface CashMovement {
  readonly id: string;
  readonly type: CashMovementType;
  readonly amountCents: number;
  readonly reason: string | null;
  readonly operatorId: string;
  readonly at: number;
}

/** The open cash session with the centavos of its movements summed by type (absent: none). */
export interface CashSessionState {
  readonly id: string;
  readonly openedBy: string;
  readonly openedAt: number;
  readonly openingFloatCents: number;
  readonly movementCents: Readonly<Partial<Record<CashMovementType, number>>>;
}
