// The comandas of this register (table `comanda`): rows read and written as
// `Comanda` records, lines and customer kept as JSON text.
import type { LocalDb, Statement } from "./localDb";
import type { SaleCustomer, SaleLine } from "../records/sale";

export interface Comanda {
  readonly numero: number;
  readonly lines: readonly SaleLine[];
  readonly customer: SaleCustomer | null;
  readonly openedAt: number;
  readonly openedBy: string;
  readonly updatedAt: number;
}

interface ComandaRow {
  numero: number | bigint;
  lines: string;
  customer: string | null;
  opened_at: number | bigint;
  opened_by: string;
  updated_at: number | bigint;
}

function fromRow(row: ComandaRow): Comanda {
  return {
    numero: Number(row.numero),
    lines: JSON.parse(row.lines) as SaleLine[],
    customer: row.customer ? (JSON.parse(row.customer) as SaleCustomer | null) : null,
    openedAt: Number(row.opened_at),
    openedBy: row.opened_by,
    updatedAt: Number(row.updated_at),
  };
}

export async function selectComanda(db: LocalDb, numero: number): Promise<Comanda | null> {
  const [row] = await db.select<ComandaRow>("SELECT * FROM comanda WHERE numero = ?", [numero]);
  return row ? fromRow(row) : null;
}

export async function selectComandas(db: LocalDb): Promise<Comanda[]> {
  const rows = await db.select<ComandaRow>("SELECT * FROM comanda ORDER BY opened_at, numero");
  return rows.map(fromRow);
}

export function putComandaStatement(comanda: Comanda): Statement {
  return {
    sql: "INSERT OR REPLACE INTO comanda (numero, lines, customer, opened_at, opened_by, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
    params: [
      comanda.numero,
      JSON.stringify(comanda.lines),
      comanda.customer ? JSON.stringify(comanda.customer) : null,
      comanda.openedAt,
      comanda.openedBy,
      comanda.updatedAt,
    ],
  };
}

export function deleteComandaStatement(numero: number): Statement {
  return { sql: "DELETE FROM comanda WHERE numero = ?", params: [numero] };
}

/** The kitchen sector of each product (null without a category or a sector). */
export async function selectKitchenSectors(db: LocalDb, productIds: readonly string[]): Promise<Map<string, string | null>> {
  const sectors = new Map<string, string | null>();
  if (productIds.length === 0) return sectors;
  const rows = await db.select<{ id: string; setor: string | null }>(
    "SELECT p.id AS id, c.setor AS setor FROM product p LEFT JOIN category c ON c.id = p.category_id WHERE p.id IN (" +
      productIds.map(() => "?").join(", ") +
      ")",
    productIds,
  );
  for (const row of rows) sectors.set(row.id, row.setor ?? null);
  return sectors;
}
