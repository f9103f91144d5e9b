// Builders and checks shared by the sale tests.
import { SaleError } from "../sale/error";
import type { Sale, SaleLine } from "../../records/sale";

export function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const child of Object.values(value as object)) deepFreeze(child);
  }
  return value;
}

let lineCounter = 0;

export function makeLine(fields: Partial<SaleLine> = {}): SaleLine {
  lineCounter += 1;
  const unitPriceCents = fields.unitPriceCents ?? 500;
  const quantity = fields.quantity ?? 1;
  return {
    lineId: `line-${lineCounter}`,
    productId: "p1",
    name: "Produto",
    unit: "UN",
    unitPriceCents,
    quantity,
    totalCents: fields.totalCents ?? unitPriceCents * quantity,
    fromScaleLabel: false,
    ...fields,
  };
}

export function makeSale(lines: SaleLine[] = [], fields: Partial<Sale> = {}): Sale {
  return { id: "sale-1", lines, selected: lines.at(-1)?.lineId ?? null, ...fields };
}

/** The code of the SaleError that `run` throws, or null when it does not throw. */
export function refusal(run: () => unknown): string | null {
  try {
    run();
    return null;
  } catch (error) {
    if (error instanceof SaleError) return error.code;
    throw error;
  }
}
