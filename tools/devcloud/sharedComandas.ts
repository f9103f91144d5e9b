// Comandas kept in the cloud and shared by every register of the store, with the
// kitchen orders their launches make. Refusals are Portuguese texts: the register
// shows the cloud's error code to the operator as it is.
import { randomBytes } from "node:crypto";

export type Line = Record<string, unknown> & { lineId?: unknown; productId?: unknown; cancelled?: unknown };

export interface Comanda {
  numero: number;
  lines: Line[];
  customer: unknown;
  openedAt: number;
  openedBy: string | null;
  updatedAt: number;
}

export interface KitchenOrder {
  id: string;
  numero: number;
  lines: { name: unknown; quantity: unknown; unit: unknown; cancelled: boolean; obs: unknown }[];
  atendente?: string;
  at: number;
  setor?: string;
}

export class ComandaRefusal extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

const isActive = (line: Line) => !line.cancelled;

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** Net amount of a line: total less its promotion and its line discount; a cancelled line counts 0. */
export function lineNetCents(line: Line): number {
  if (!isActive(line)) return 0;
  const promo = line.promo as { discountCents?: unknown } | null | undefined;
  const afterPromo = num(line.totalCents) - num(promo?.discountCents);
  const discount = line.discount as { kind?: unknown; value?: unknown } | null | undefined;
  if (!discount) return afterPromo;
  if (discount.kind === "pct") {
    const hundredths = Math.round(num(discount.value) * 100);
    return afterPromo - Math.floor((afterPromo * hundredths + 5000) / 10000);
  }
  return afterPromo - num(discount.value);
}

export function withTotal(comanda: Comanda): Comanda & { totalCents: number } {
  return { ...comanda, totalCents: comanda.lines.reduce((sum, line) => sum + lineNetCents(line), 0) };
}

export function checkNumero(value: unknown): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < 1 || value > 9999) throw new ComandaRefusal(422, "Número de 1 a 9999");
  return value;
}

export class SharedComandas {
  readonly open = new Map<number, Comanda>();
  readonly orders: (KitchenOrder & { taken: boolean })[] = [];
  private readonly handedOver = new Map<string, Comanda>();

  constructor(
    private readonly sectorOf: (productId: unknown) => string | null,
    private readonly operatorName: (id: string | null) => string | undefined,
    private readonly now: () => number,
  ) {}

  list(): { numero: number; itens: number; totalCents: number; openedAt: number }[] {
    return [...this.open.values()]
      .sort((a, b) => a.openedAt - b.openedAt || a.numero - b.numero)
      .map((c) => ({ numero: c.numero, itens: c.lines.filter(isActive).length, totalCents: withTotal(c).totalCents, openedAt: c.openedAt }));
  }

  get(numero: number): Comanda | undefined {
    return this.open.get(numero);
  }

  /** Launches lines into a comanda ("lancar"), or gives taken lines back ("devolver"). */
  add(numero: number, lines: unknown, operatorId: string | null, kitchen: boolean): Comanda {
    if (!Array.isArray(lines)) throw new ComandaRefusal(422, "Bipe os itens antes de lançar");
    if (!(lines as Line[]).some(isActive)) throw new ComandaRefusal(422, "Bipe os itens antes de lançar");
    const existing = this.open.get(numero);
    // A line already in the comanda (a launch repeated after a lost answer) is not added again.
    const known = new Set((existing?.lines ?? []).map((l) => l.lineId).filter((id) => id !== undefined));
    const added = (lines as Line[]).filter((l) => l.lineId === undefined || !known.has(l.lineId));
    if (existing && added.length === 0) return existing;
    const at = this.now();
    const comanda: Comanda = {
      numero,
      lines: [...(existing?.lines ?? []), ...added],
      customer: existing?.customer ?? null,
      openedAt: existing?.openedAt ?? at,
      openedBy: existing?.openedBy ?? operatorId,
      updatedAt: at,
    };
    this.open.set(numero, comanda);
    if (kitchen) this.queueKitchenOrders(numero, added.filter(isActive), operatorId, at);
    return comanda;
  }

  /**
   * Hands the comanda over and closes it. A request repeated with the same
   * `requestId` (a register retrying after a lost answer) gets the same comanda
   * again; any other request finds the number free.
   */
  take(numero: number, requestId?: unknown): Comanda {
    const key = typeof requestId === "string" && requestId !== "" ? `${numero}:${requestId}` : null;
    const handed = key ? this.handedOver.get(key) : undefined;
    if (handed) return handed;
    const comanda = this.open.get(numero);
    if (!comanda) throw new ComandaRefusal(404, `Comanda ${numero} não está aberta`);
    this.open.delete(numero);
    if (key) this.handedOver.set(key, comanda);
    return comanda;
  }

  transfer(from: number, to: number, lineIds: unknown, operatorId: string | null): { origem: Comanda | null; destino: Comanda } {
    if (from === to) throw new ComandaRefusal(422, "Escolha outra comanda para transferir");
    const origin = this.open.get(from);
    if (!origin) throw new ComandaRefusal(404, `Comanda ${from} não está aberta`);
    const ids = Array.isArray(lineIds) ? new Set(lineIds) : null;
    const moved = ids ? origin.lines.filter((l) => ids.has(l.lineId)) : origin.lines;
    if (!moved.some(isActive)) throw new ComandaRefusal(422, "Escolha pelo menos um item");
    const at = this.now();
    const target = this.open.get(to);
    const destino: Comanda = {
      numero: to,
      lines: [...(target?.lines ?? []), ...moved],
      customer: target?.customer ?? origin.customer,
      openedAt: target?.openedAt ?? at,
      openedBy: target?.openedBy ?? operatorId,
      updatedAt: at,
    };
    this.open.set(to, destino);
    const rest = origin.lines.filter((l) => !moved.includes(l));
    let origem: Comanda | null = null;
    if (rest.some(isActive)) {
      origem = { ...origin, lines: rest, updatedAt: at };
      this.open.set(from, origem);
    } else {
      this.open.delete(from);
    }
    return { origem, destino };
  }

  /** Waiting kitchen orders for these sectors (all of them when the list is empty); each is handed out once. */
  takeOrders(sectors: unknown): KitchenOrder[] {
    const wanted = Array.isArray(sectors) ? sectors.filter((s): s is string => typeof s === "string") : [];
    const taken: KitchenOrder[] = [];
    for (const order of this.orders) {
      if (order.taken) continue;
      if (wanted.length > 0 && !(order.setor !== undefined && wanted.includes(order.setor))) continue;
      order.taken = true;
      const { taken: _t, ...plain } = order;
      taken.push(plain);
    }
    return taken;
  }

  /** Orders a register could not print wait to be handed out again. */
  reprint(ids: unknown): void {
    const wanted = new Set(Array.isArray(ids) ? ids : []);
    for (const order of this.orders) if (wanted.has(order.id)) order.taken = false;
  }

  private queueKitchenOrders(numero: number, lines: Line[], operatorId: string | null, at: number): void {
    const groups = new Map<string | null, Line[]>();
    for (const line of lines) {
      const sector = this.sectorOf(line.productId);
      groups.set(sector, [...(groups.get(sector) ?? []), line]);
    }
    const atendente = this.operatorName(operatorId);
    for (const [setor, group] of groups) {
      this.orders.push({
        id: "ped_" + randomBytes(8).toString("hex"),
        numero,
        lines: group.map((l) => ({ name: l.name, quantity: l.quantity, unit: l.unit, cancelled: false, obs: l.obs ?? null })),
        ...(atendente ? { atendente } : {}),
        at,
        ...(setor ? { setor } : {}),
        taken: false,
      });
    }
  }
}
