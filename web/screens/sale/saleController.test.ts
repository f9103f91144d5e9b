import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { productUpsertStatements } from "../../data/productStore";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import type { ToneName } from "../../devices/tones";
import { formatBRL } from "../../domain/money";
import { gtinCheckDigit } from "../../domain/validators";
import { CAFE_EAN, saleSession, storeCafe } from "../testing/saleScreenSetup";
import { SaleController } from "./saleController";
import { realDevices } from "./saleDevices";
import type { SaleDialog } from "./SaleDialogs";
import type { SaleScreenView } from "./saleScreenState";

const UNKNOWN = "789100000001" + gtinCheckDigit("789100000001");
/** A scale label of the cheese (item 1234) priced R$ 15,00. */
const CHEESE_LABEL = "212340001500" + gtinCheckDigit("212340001500");

const session = saleSession({ id: "op1", name: "Ana", role: "operador" });

let db: NodeLocalDb;
let tones: ToneName[];
let controller: SaleController;
/** What each change drawn at once left on screen: the code field's text and the sale's lines. */
let draws: { field: string | undefined; lines: number }[];

beforeEach(async () => {
  db = await openTestDb();
  await storeCafe(db);
  await db.batch(
    productUpsertStatements({
      id: "queijo",
      name: "Queijo minas",
      internalCode: "1234",
      priceCents: 5000,
      unit: "KG",
      active: true,
      updatedAt: 1,
      barcodes: [],
    }),
  );
  tones = [];
  const devices = {
    ...realDevices,
    tone: (name: ToneName) => void tones.push(name),
    prepareTones: () => undefined,
    openScaleTransport: () => null,
    now: () => new Date(2026, 11, 17, 10, 0),
  };
  draws = [];
  const drawNow = <T>(change: () => T): T => {
    const result = change();
    draws.push({ field: controller.codeField.current?.value, lines: controller.sale?.lines.length ?? 0 });
    return result;
  };
  controller = new SaleController({ db, session, devices, drawNow });
});

afterEach(() => db.close());

/** Starts the controller and waits for the sale in kv (a fresh one) to be read. */
async function started(): Promise<void> {
  controller.start();
  await new Promise<void>((resolve) => {
    const stop = controller.subscribe(() => {
      if (controller.getState().sale === null) return;
      stop();
      resolve();
    });
  });
}

/** A code read as the keyboard wedge reads one: its time noted, then routed. */
function scan(code: string): Promise<void> {
  controller.lastCodeAt = performance.now();
  return controller.routeCode({ code, durationMs: 0, length: code.length });
}

interface Case {
  name: string;
  open: SaleDialog | null;
  code: string;
  lines: { name: string; quantity: number; totalCents: number }[];
  view: Partial<SaleScreenView>;
  tone: ToneName;
}

const cases: Case[] = [
  {
    name: "a product's code",
    open: null,
    code: CAFE_EAN,
    lines: [{ name: "Café 500g", quantity: 1, totalCents: 1890 }],
    view: { message: "", dialog: null },
    tone: "sucesso",
  },
  {
    name: "an unknown code",
    open: null,
    code: UNKNOWN,
    lines: [],
    view: { message: `Código ${UNKNOWN} não encontrado`, messageTone: "nao-encontrado", dialog: { kind: "naoEncontrado", code: UNKNOWN, enterAntes: false } },
    tone: "nao-encontrado",
  },
  {
    name: "a scale label",
    open: null,
    code: CHEESE_LABEL,
    lines: [{ name: "Queijo minas", quantity: 0.3, totalCents: 1500 }],
    view: { message: "", dialog: null },
    tone: "sucesso",
  },
  {
    name: "a product code with another dialog open",
    open: { kind: "ajuda" },
    code: CAFE_EAN,
    lines: [{ name: "Café 500g", quantity: 1, totalCents: 1890 }],
    view: { dialog: null },
    tone: "sucesso",
  },
  {
    name: "a code in the price check",
    open: { kind: "preco" },
    code: CAFE_EAN,
    lines: [],
    view: { dialog: { kind: "preco" }, priceCheckText: `Café 500g · ${formatBRL(1890)}` },
    tone: "sucesso",
  },
];

describe("the sale screen's controller, without React", () => {
  it.each(cases)("routes $name", async ({ open, code, lines, view, tone }) => {
    await started();
    if (open) controller.openDialog(open);
    await scan(code);
    const sale = controller.sale!;
    expect(sale.lines.map((l) => ({ name: l.name, quantity: l.quantity, totalCents: l.totalCents }))).toEqual(lines);
    expect(controller.getState()).toMatchObject(view);
    expect(controller.getState().sale).toBe(sale);
    expect(tones.at(-1)).toBe(tone);
  });

  it("empties the code field in the same draw as the code's line, and not before", async () => {
    await started();
    const field = { value: CAFE_EAN } as HTMLInputElement;
    controller.codeField.current = field;
    const seen: string[] = [];
    controller.subscribe(() => seen.push(field.value));
    await scan(CAFE_EAN);
    expect(draws).toEqual([{ field: "", lines: 1 }]);
    // No change reached the screen while the code was still in its field.
    expect(seen[0]).toBe("");
    expect(controller.getState().message).toBe("");
  });

  it("asks the weight of a product sold by the kilo when no scale answers", async () => {
    await started();
    await controller.registerCode("1234");
    expect(controller.sale!.lines).toEqual([]);
    expect(controller.getState().dialog).toMatchObject({ kind: "peso", product: { id: "queijo" }, notice: null });
  });

  it("refuses a code before the sale in kv is read, and keeps the sale in kv after a change", async () => {
    await scan(CAFE_EAN);
    expect(controller.sale).toBeNull();
    expect(tones).toEqual(["erro"]);
    await started();
    await scan(CAFE_EAN);
    await controller.saving;
    const fresh = new SaleController({ db, session, devices: controller.devices, drawNow: (change) => change() });
    fresh.start();
    await new Promise<void>((resolve) => fresh.subscribe(resolve));
    expect(fresh.sale!.lines.map((l) => l.name)).toEqual(["Café 500g"]);
  });
});
