// From a product code to a sale line: the code looked up (scale label, barcode,
// serial number), the product's own questions asked (variant, serial, weight), the
// stock checked, and the line added with its message and tone drawn together.
// The price check looks a code up without selling it.
import { findProductByCode, findProductByInternalCodes, listVariants } from "../../data/productStore";
import { BLOCKED_PRODUCT_TEXT } from "../../records/catalogProduct";
import { defaultScaleDevice, scaleMessage, scaleMessages, type ScaleReading } from "../../devices/scale";
import { serialsInSale } from "../../domain/keymap";
import { saleErrorText } from "../../domain/messages";
import { formatBRL, toMilli } from "../../domain/money";
import { addItem, isMeasuredUnit, type ItemInput, type SemEstoque } from "../../domain/sale";
import { defaultScaleConfig, internalCodeVariants, parseScaleLabel, scaleLabelQuantity } from "../../domain/scaleLabel";
import { findBySerial } from "../../domain/serials";
import { checkStock, stockAction } from "../../domain/stock";
import { errorText } from "../../shell/errorText";
import type { Product, SaleDialog } from "./SaleDialogs";
import type { SaleScreenState } from "./saleScreenState";
import { newId } from "../../data/ids";

/** Quantity times the product's pack units, in thousandths so 0.1 x 3 stays 0.3. */
function packedQuantity(product: Product, quantity: number | null): number {
  const pack = isMeasuredUnit(product.unit) ? 1 : Math.max(1, product.packQuantity || 1);
  return (toMilli(quantity ?? 1) * pack) / 1000;
}

/** A product whose last update from the cloud was refused is not sold: said, and true. */
function refusedAsBlocked(screen: SaleScreenState, product: { name: string; blocked?: string | null }): boolean {
  if (!product.blocked) return false;
  screen.say(`${BLOCKED_PRODUCT_TEXT} (${product.name})`, "erro");
  return true;
}

/** Adds the line after the stock check; answers the line it went to, or null. */
export async function checkStockThenAdd(screen: SaleScreenState, product: Product, quantity: number, scaleTotalCents?: number): Promise<string | null> {
  const current = screen.sale;
  if (current === null || refusedAsBlocked(screen, product)) return null;
  const item: ItemInput = {
    productId: product.id,
    name: product.name,
    unit: product.unit,
    unitPriceCents: product.priceCents,
    quantity,
    ...(scaleTotalCents !== undefined ? { scaleTotalCents } : {}),
  };
  // The line, its message and its feedback are drawn together.
  const add = (message: string, semEstoque?: SemEstoque) =>
    screen.drawWithCodeGone(() => {
      if (!screen.updateSale((s) => addItem(s, semEstoque ? { ...item, semEstoque } : item, newId()))) return null;
      screen.say(message, "sucesso");
      return screen.sale?.selected ?? null;
    });
  const check = await checkStock(screen.db, screen.session.semEstoque ?? "avisar", current, product.id, quantity);
  if (check.ok) return add("");
  const operator = screen.session.operator;
  // Without an operator nobody at the register may release it: a manager must.
  const action = operator
    ? stockAction(check, product.name, operator)
    : check.regra === "autorizar"
      ? ({ kind: "authorize" } as const)
      : stockAction(check, product.name, { id: "", name: "", role: "", permissions: [] });
  if (action.kind === "refuse") {
    screen.say(action.message, "erro");
    return null;
  }
  if (action.kind === "authorize") {
    screen.signalFeedback("erro");
    screen.openDialog({ kind: "semEstoque", product, saldo: check.saldo, lancar: item });
    return null;
  }
  return add(action.message ?? "", action.semEstoque);
}

/** Adds one unit with its serial number; answers the line it went to, or null. */
export function addSerialItem(screen: SaleScreenState, product: Pick<Product, "id" | "name" | "unit" | "priceCents">, serial: string): string | null {
  const item: ItemInput = { productId: product.id, name: product.name, unit: product.unit, unitPriceCents: product.priceCents, quantity: 1, serial };
  return screen.drawWithCodeGone(() => {
    if (!screen.updateSale((s) => addItem(s, item, newId()))) return null;
    screen.say(`${product.name} · IMEI ${serial}`, "sucesso");
    return screen.sale?.selected ?? null;
  });
}

async function weigh(screen: SaleScreenState, product: Product): Promise<void> {
  const device = screen.session.scaleDevice ?? defaultScaleDevice;
  const transport = screen.devices.openScaleTransport(device);
  if (!transport) {
    screen.openDialog({ kind: "peso", product, notice: null });
    return;
  }
  const waiting: SaleDialog = { kind: "pesando", product };
  screen.openDialog(waiting);
  let reading: ScaleReading;
  let failure: string | null = null;
  try {
    reading = await screen.devices.readWeight(transport, device.protocol);
  } catch (error) {
    // An exchange that fails outright ends like a scale that did not answer.
    reading = { status: "sem-resposta" };
    failure = scaleMessages["sem-resposta"] + " (" + errorText(error) + ")";
  }
  if (screen.dialog !== waiting) return;
  if (reading.status === "ok") {
    screen.closeDialog();
    if (screen.newSaleLocked()) return;
    await checkStockThenAdd(screen, product, reading.grams / 1000);
    return;
  }
  screen.signalFeedback("erro");
  screen.openDialog({ kind: "peso", product, notice: failure ?? scaleMessage(reading) });
}

/** Adds a catalogue product; `quantity` null means none was given. Answers the line it went to. */
export async function addProduct(screen: SaleScreenState, product: Product, quantity: number | null): Promise<string | null> {
  if (screen.newSaleLocked() || refusedAsBlocked(screen, product)) return null;
  if (product.hasVariants) {
    const variants = await listVariants(screen.db, product.id);
    if (variants.length > 0) {
      screen.openDialog({ kind: "variacoes", product, variants, quantity });
      return null;
    }
  }
  if (product.serialControl) {
    screen.openDialog({ kind: "serie", product });
    return null;
  }
  if (quantity === null && isMeasuredUnit(product.unit)) {
    await weigh(screen, product);
    return null;
  }
  return checkStockThenAdd(screen, product, packedQuantity(product, quantity));
}

/** Turns a product code into a sale line; answers the line it went to, or null. */
export async function registerCode(screen: SaleScreenState, code: string, options: { valid?: boolean; quantity?: number | null } = {}): Promise<string | null> {
  const { valid = true, quantity = null } = options;
  if (screen.newSaleLocked()) return null;
  if (!valid) {
    screen.say(`Leitura inválida (${code}): bipe de novo ou digite o código`, "erro");
    return null;
  }
  const label = parseScaleLabel(code, screen.session.scale ?? defaultScaleConfig);
  if (label) {
    const product = await findProductByInternalCodes(screen.db, internalCodeVariants(label.itemCode));
    if (product) {
      const { quantityKg, totalCents } = scaleLabelQuantity(label, product.priceCents);
      return checkStockThenAdd(screen, product, quantityKg, totalCents);
    }
  }
  const product = await findProductByCode(screen.db, code);
  if (product) return addProduct(screen, product, quantity);
  const serial = await findBySerial(screen.db, code);
  if (serial) {
    if (refusedAsBlocked(screen, serial.product)) return null;
    if (serial.product.serialControl && serialsInSale(screen.sale ?? {}).has(serial.serial)) {
      screen.say(saleErrorText("serie-repetida"), "erro");
      return null;
    }
    return addSerialItem(screen, serial.product, serial.serial);
  }
  screen.say(`Código ${code} não encontrado`, "nao-encontrado");
  screen.openDialog({ kind: "naoEncontrado", code, enterAntes: screen.lastEmptyEnterAt >= screen.lastCodeAt });
  return null;
}

/** Shows a code's product and price in the price check. */
export async function lookUpPrice(screen: SaleScreenState, code: string): Promise<void> {
  const product = await findProductByCode(screen.db, code);
  if (product?.blocked) {
    screen.setPriceCheckText(`${BLOCKED_PRODUCT_TEXT} (${product.name})`);
    screen.signalFeedback("erro");
  } else if (product) {
    screen.setPriceCheckText(`${product.name} · ${formatBRL(product.priceCents)}${isMeasuredUnit(product.unit) ? "/kg" : ""}`);
    screen.signalFeedback("sucesso");
  } else {
    screen.setPriceCheckText(`Código ${code} não encontrado`);
    screen.signalFeedback("nao-encontrado");
  }
}
