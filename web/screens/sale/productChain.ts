// From a product code to a sale line: the code looked up (scale label, barcode,
// serial number), the product's own questions asked (variant, serial, weight), the
// stock checked, and the line added with its message and tone drawn together.
// The price check looks a code up without selling it.
import { useCallback, type MutableRefObject } from "react";
import type { LocalDb } from "../../data/localDb";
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
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";
import type { ScreenOperations } from "./screenOperations";
import { newId } from "../../data/ids";

/** Quantity times the product's pack units, in thousandths so 0.1 x 3 stays 0.3. */
function packedQuantity(product: Product, quantity: number | null): number {
  const pack = isMeasuredUnit(product.unit) ? 1 : Math.max(1, product.packQuantity || 1);
  return (toMilli(quantity ?? 1) * pack) / 1000;
}

export interface ProductChainInput {
  db: LocalDb;
  sessionRef: MutableRefObject<SaleSession>;
  devicesRef: MutableRefObject<SaleDevices>;
  screen: ScreenOperations;
  /** When the last code arrived, and when Enter was last pressed on the empty code field. */
  lastCodeAt: MutableRefObject<number>;
  lastEmptyEnterAt: MutableRefObject<number>;
  setPriceCheckText(text: string): void;
}

export interface ProductChain {
  /** Adds the line after the stock check; answers the line it went to, or null. */
  checkStockThenAdd(product: Product, quantity: number, scaleTotalCents?: number): Promise<string | null>;
  /** Adds one unit with its serial number; answers the line it went to, or null. */
  addSerialItem(product: Pick<Product, "id" | "name" | "unit" | "priceCents">, serial: string): string | null;
  /** Adds a catalogue product; `quantity` null means none was given. Answers the line it went to. */
  addProduct(product: Product, quantity: number | null): Promise<string | null>;
  /** Turns a product code into a sale line; answers the line it went to, or null. */
  registerCode(code: string, options?: { valid?: boolean; quantity?: number | null }): Promise<string | null>;
  /** Shows a code's product and price in the price check. */
  lookUpPrice(code: string): Promise<void>;
}

export function useProductChain({ db, sessionRef, devicesRef, screen, lastCodeAt, lastEmptyEnterAt, setPriceCheckText }: ProductChainInput): ProductChain {
  const { saleRef, dialogRef, drawWithCodeGone, updateSale, say, signalFeedback, openDialog, closeDialog, newSaleLocked } = screen;

  /** A product whose last update from the cloud was refused is not sold: said, and true. */
  const refusedAsBlocked = useCallback(
    (product: { name: string; blocked?: string | null }): boolean => {
      if (!product.blocked) return false;
      say(`${BLOCKED_PRODUCT_TEXT} (${product.name})`, "erro");
      return true;
    },
    [say],
  );

  const checkStockThenAdd = useCallback(
    async (product: Product, quantity: number, scaleTotalCents?: number): Promise<string | null> => {
      const current = saleRef.current;
      if (current === null || refusedAsBlocked(product)) return null;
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
        drawWithCodeGone(() => {
          if (!updateSale((s) => addItem(s, semEstoque ? { ...item, semEstoque } : item, newId()))) return null;
          say(message, "sucesso");
          return saleRef.current?.selected ?? null;
        });
      const check = await checkStock(db, sessionRef.current.semEstoque ?? "avisar", current, product.id, quantity);
      if (check.ok) return add("");
      const operator = sessionRef.current.operator;
      // Without an operator nobody at the register may release it: a manager must.
      const action = operator
        ? stockAction(check, product.name, operator)
        : check.regra === "autorizar"
          ? ({ kind: "authorize" } as const)
          : stockAction(check, product.name, { id: "", name: "", role: "", permissions: [] });
      if (action.kind === "refuse") {
        say(action.message, "erro");
        return null;
      }
      if (action.kind === "authorize") {
        signalFeedback("erro");
        openDialog({ kind: "semEstoque", product, saldo: check.saldo, lancar: item });
        return null;
      }
      return add(action.message ?? "", action.semEstoque);
    },
    [db, drawWithCodeGone, openDialog, refusedAsBlocked, say, sessionRef, signalFeedback, updateSale, saleRef],
  );

  const addSerialItem = useCallback(
    (product: Pick<Product, "id" | "name" | "unit" | "priceCents">, serial: string): string | null => {
      const item: ItemInput = { productId: product.id, name: product.name, unit: product.unit, unitPriceCents: product.priceCents, quantity: 1, serial };
      return drawWithCodeGone(() => {
        if (!updateSale((s) => addItem(s, item, newId()))) return null;
        say(`${product.name} · IMEI ${serial}`, "sucesso");
        return saleRef.current?.selected ?? null;
      });
    },
    [drawWithCodeGone, say, updateSale, saleRef],
  );

  const weigh = useCallback(
    async (product: Product): Promise<void> => {
      const device = sessionRef.current.scaleDevice ?? defaultScaleDevice;
      const transport = devicesRef.current.openScaleTransport(device);
      if (!transport) {
        openDialog({ kind: "peso", product, notice: null });
        return;
      }
      const waiting: SaleDialog = { kind: "pesando", product };
      openDialog(waiting);
      let reading: ScaleReading;
      let failure: string | null = null;
      try {
        reading = await devicesRef.current.readWeight(transport, device.protocol);
      } catch (error) {
        // An exchange that fails outright ends like a scale that did not answer.
        reading = { status: "sem-resposta" };
        failure = scaleMessages["sem-resposta"] + " (" + errorText(error) + ")";
      }
      if (dialogRef.current !== waiting) return;
      if (reading.status === "ok") {
        closeDialog();
        if (newSaleLocked()) return;
        await checkStockThenAdd(product, reading.grams / 1000);
        return;
      }
      signalFeedback("erro");
      openDialog({ kind: "peso", product, notice: failure ?? scaleMessage(reading) });
    },
    [checkStockThenAdd, closeDialog, devicesRef, dialogRef, newSaleLocked, openDialog, sessionRef, signalFeedback],
  );

  const addProduct = useCallback(
    async (product: Product, quantity: number | null): Promise<string | null> => {
      if (newSaleLocked() || refusedAsBlocked(product)) return null;
      if (product.hasVariants) {
        const variants = await listVariants(db, product.id);
        if (variants.length > 0) {
          openDialog({ kind: "variacoes", product, variants, quantity });
          return null;
        }
      }
      if (product.serialControl) {
        openDialog({ kind: "serie", product });
        return null;
      }
      if (quantity === null && isMeasuredUnit(product.unit)) {
        await weigh(product);
        return null;
      }
      return checkStockThenAdd(product, packedQuantity(product, quantity));
    },
    [checkStockThenAdd, db, newSaleLocked, openDialog, refusedAsBlocked, weigh],
  );

  const registerCode = useCallback(
    async (code: string, options: { valid?: boolean; quantity?: number | null } = {}): Promise<string | null> => {
      const { valid = true, quantity = null } = options;
      if (newSaleLocked()) return null;
      if (!valid) {
        say(`Leitura inválida (${code}): bipe de novo ou digite o código`, "erro");
        return null;
      }
      const label = parseScaleLabel(code, sessionRef.current.scale ?? defaultScaleConfig);
      if (label) {
        const product = await findProductByInternalCodes(db, internalCodeVariants(label.itemCode));
        if (product) {
          const { quantityKg, totalCents } = scaleLabelQuantity(label, product.priceCents);
          return checkStockThenAdd(product, quantityKg, totalCents);
        }
      }
      const product = await findProductByCode(db, code);
      if (product) return addProduct(product, quantity);
      const serial = await findBySerial(db, code);
      if (serial) {
        if (refusedAsBlocked(serial.product)) return null;
        if (serial.product.serialControl && serialsInSale(saleRef.current ?? {}).has(serial.serial)) {
          say(saleErrorText("serie-repetida"), "erro");
          return null;
        }
        return addSerialItem(serial.product, serial.serial);
      }
      say(`Código ${code} não encontrado`, "nao-encontrado");
      openDialog({ kind: "naoEncontrado", code, enterAntes: lastEmptyEnterAt.current >= lastCodeAt.current });
      return null;
    },
    [addProduct, addSerialItem, checkStockThenAdd, db, lastCodeAt, lastEmptyEnterAt, newSaleLocked, openDialog, refusedAsBlocked, say, sessionRef, saleRef],
  );

  const lookUpPrice = useCallback(
    async (code: string) => {
      const product = await findProductByCode(db, code);
      if (product?.blocked) {
        setPriceCheckText(`${BLOCKED_PRODUCT_TEXT} (${product.name})`);
        signalFeedback("erro");
      } else if (product) {
        setPriceCheckText(`${product.name} · ${formatBRL(product.priceCents)}${isMeasuredUnit(product.unit) ? "/kg" : ""}`);
        signalFeedback("sucesso");
      } else {
        setPriceCheckText(`Código ${code} não encontrado`);
        signalFeedback("nao-encontrado");
      }
    },
    [db, setPriceCheckText, signalFeedback],
  );

  return { checkStockThenAdd, addSerialItem, addProduct, registerCode, lookUpPrice };
}
