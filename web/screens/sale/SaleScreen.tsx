// The register's working screen: the sale in progress, the code field and the
// readers that feed it, the tally and the action bar. Every code, whatever reader
// it came from, passes through one routing routine; every change of the sale passes
// through `updateSale` and is written to kv before the next one builds on it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from "react";
import type { ScannedCode, WedgeConfig } from "../../devices/wedge";
import { WedgeDetector, defaultWedgeConfig } from "../../devices/wedge";
import { classifyCode } from "../../devices/codes";
import { startSerialScanner, type SerialScannerSettings } from "../../devices/serialScanner";
import {
  defaultScaleDevice,
  openScaleTransport,
  readWeight,
  scaleMessage,
  scaleMessages,
  type ScaleDevice,
  type ScaleReading,
} from "../../devices/scale";
import type { LocalDb } from "../../data/localDb";
import { buildLabelJob, labelDate, type LabelJobItem, type LabelPrinterSettings } from "../../devices/labels";
import { buildKitchenTicket } from "../../devices/printing/kitchenTicket";
import type { PrinterSettings } from "../../devices/printing/printerSettings";
import { sendToPrinter } from "../../devices/printing/sendToPrinter";
import { comandasApi } from "../../sync/comandasApi";
import { etiquetasApi } from "../../sync/etiquetasApi";
import type { CloudLabelJob } from "../../sync/cloudRecords";
import { findProductByCode, findProductByInternalCodes, listVariants, productsByIds } from "../../data/productStore";
import { type ProductInfo } from "../../domain/catalog";
import { customerByLoyaltyCode, loyaltyPointsWithUnsent } from "../../domain/customers";
import { customerById } from "../../data/customerStore";
import { parseComandaNumber } from "../../domain/comandas";
import { actionForKey, defaultKeymap, favoriteIndex, favoriteKeyLabel, isReservedKey, keyLabel, serialsInSale, type ShortcutMap } from "../../domain/keymap";
import { loyaltyAmountText, type FidelidadeSettings } from "../../domain/loyalty";
import { actionBarLabels, actionBarOrder, announcementTitle, dialogFocusSelector, dialogNavigationKeys, lineCaption, saleErrorText } from "../../domain/messages";
import { formatBRL, toMilli } from "../../domain/money";
import { operatorCan } from "../../domain/permissions";
import { applyPromotions, type Promotion } from "../../domain/promotions";
import {
  activeLines,
  addItem,
  amountDueCents,
  discountsOverLimit,
  formatQuantity,
  isMeasuredUnit,
  isValidQuantity,
  lineDiscountCents,
  lineNetCents,
  loadCurrentSale,
  MANUAL_PRODUCT_ID,
  moveSelection,
  operatorDiscountLimit,
  parseQuantityPrefix,
  reauthorizeDiscounts,
  removeDiscounts,
  discountReauthorizedMessage,
  discountRemovedMessage,
  saleServiceFeeCents,
  saleTotalCents,
  saveCurrentSale,
  SaleError,
  setLineQuantity,
  totalDiscountCents,
  type DiscountTarget,
  type ItemInput,
  type Sale,
  type SemEstoque,
} from "../../domain/sale";
import { defaultScaleConfig, internalCodeVariants, parseScaleLabel, scaleLabelQuantity, type ScaleConfig } from "../../domain/scaleLabel";
import { findBySerial } from "../../domain/serials";
import { checkStock, noStockReleasedMessage, stockAction, type StockPolicy } from "../../domain/stock";
import { playTone, type ToneName } from "../../devices/tones";
import { formatDocument } from "../../domain/validators";
import { errorText } from "../../shell/errorText";
import type { SaleScreenProps, RootSession } from "../AppRoot";
import { BrandMark } from "../BrandMark";
import { ModalFrame } from "../components/ModalFrame";
import { ListMenu } from "../components/ListMenu";
import { DiscountRecheckDialog } from "../DiscountRecheckDialog";
import { onDisplayRequest, publishDisplay, saleDisplayState } from "../display/displayChannel";
import { FavoritePhoto } from "../FavoritePhoto";
import { ImeiDialog } from "../ImeiDialog";
import { NoStockDialog } from "../NoStockDialog";
import { PriceCheck } from "../PriceCheck";
import { UnknownCodeDialog } from "../UnknownCodeDialog";
import { ValuePrompt } from "../ValuePrompt";
import { kitchenTick, KITCHEN_POLL_MS, labelTick, LABEL_POLL_MS, type CloudKitchenOrder, type TickResult } from "./polls";
import { keepsDialog, routeCode } from "./routeCode";
import { addPayment, readPaymentChecks, removePayment, type Payment } from "../../domain/payments";
import { newSale } from "../../domain/sale";
import { buildReceipt } from "../../devices/printing/receipt";
import { drawerPulseJob } from "../../devices/printing/fixedJobs";
import type { PrinterTarget } from "../../devices/printing/sendToPrinter";
import { issueContingencyNfce, contingencyNfceResult } from "../../fiscal/nfceContingency";
import { requestNfce } from "../../sync/fiscalApi";
import type { NfceResult } from "../../sync/cloudRecords";
import { newId } from "../../data/ids";
import { PaymentScreen, PAYMENT_TITLE, type PaymentSession } from "../payment/PaymentScreen";
import { finishSale, type FinishSettings, type LastSaleSummary } from "../payment/finishSale";
import { PrintQuestion } from "../payment/PrintQuestion";

/** What the sale screen reads of the session state beyond what the root reads. */
export interface SaleSession extends RootSession, PaymentSession {
  operator: RootSession["operator"];
  fiscal?: FinishSettings["fiscal"];
  receipt?: { impressao: string; rodape?: string | null };
  storeInfo: { name: string; document?: string | null; address?: string | null } | null;
  activeProducts?: number;
  keymap?: ShortcutMap;
  keymapWarning?: string | null;
  favorites?: readonly string[];
  promotions?: readonly Promotion[];
  scale?: ScaleConfig;
  scaleDevice?: ScaleDevice;
  serialScanner?: SerialScannerSettings;
  semEstoque?: StockPolicy;
  fidelidade?: FidelidadeSettings | null;
  descontoMaxOperador?: number;
  outdated?: { current: string; min: string } | null;
  comunicados?: ReadonlyArray<{ kind: string; title: string; body?: string }>;
  printer?: PrinterSettings;
  etiquetadora?: LabelPrinterSettings;
  imprimePedidos?: boolean;
  pedidosSetores?: readonly string[];
  comandaModo?: "caixa" | "compartilhada";
}

/** The readers and outputs the screen uses; the page's real ones unless a test gives its own. */
export interface SaleDevices {
  tone(name: ToneName): void;
  startSerialScanner: typeof startSerialScanner;
  openScaleTransport: typeof openScaleTransport;
  readWeight: typeof readWeight;
  sendToPrinter: typeof sendToPrinter;
  now(): Date;
  /** The platform's HTTP request function for the cloud. */
  fetch: typeof fetch;
  /** Sends a print job to the configured printer. */
  print(printer: PrinterTarget, job: Uint8Array): Promise<void>;
  /** How long finishing a sale waits for the cloud's NFC-e before contingency. */
  nfceTimeoutMs: number;
}

const realDevices: SaleDevices = {
  tone: playTone,
  startSerialScanner,
  openScaleTransport,
  readWeight,
  sendToPrinter,
  fetch: (input, init) => globalThis.fetch(input, init),
  now: () => new Date(),
  print: (printer, job) => sendToPrinter(printer, job),
  nfceTimeoutMs: 15_000,
};

/** Runs `tick` every `ms` while mounted; a tick finding the previous one running does nothing; errors are silent. */
function usePoll(enabled: boolean, ms: number, tick: (pending: string[]) => Promise<TickResult>, onMessage: (text: string) => void, restartKey: string) {
  const tickRef = useRef(tick);
  tickRef.current = tick;
  const messageRef = useRef(onMessage);
  messageRef.current = onMessage;
  useEffect(() => {
    if (!enabled) return;
    let running = false;
    let pending: string[] = [];
    let live = true;
    const timer = setInterval(() => {
      if (running) return;
      running = true;
      tickRef
        .current(pending)
        .then((result) => {
          pending = result.pending;
          if (live && result.message !== null) messageRef.current(result.message);
        })
        .catch(() => undefined)
        .finally(() => {
          running = false;
        });
    }, ms);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [enabled, ms, restartKey]);
}

export interface SaleScreenOwnProps {
  /** Keyboard-wedge configuration; the default (suffix Enter) when absent. */
  scanner?: WedgeConfig;
  devices?: Partial<SaleDevices>;
}

type Product = ProductInfo;

/** The open dialog: one at most. */
export type SaleDialog =
  | { kind: "preco" }
  | { kind: "quantidade" }
  | { kind: "recheck"; sale: Sale; targets: DiscountTarget[]; limit: number }
  | { kind: "peso"; product: Product; notice: string | null }
  | { kind: "pesando"; product: Product }
  | { kind: "naoEncontrado"; code: string; enterAntes: boolean }
  | { kind: "variacoes"; product: Product; variants: Product[]; quantity: number | null }
  | { kind: "serie"; product: Product }
  | { kind: "semEstoque"; product: Product; saldo: number; lancar: ItemInput }
  | { kind: "pagamento" }
  | { kind: "imprimir"; record: Sale; nfce: NfceResult | null };

export const FEEDBACK_MS = 600;
export const OPENING_SALE = "Abrindo a venda…";

function lockMessage(outdated: { current: string; min: string }): string {
  return `Versão ${outdated.current} não é mais aceita (mínima ${outdated.min}): atualize o caixa`;
}

/** The code field's prefix text read as a quantity (e.g. "3*"), or null. */
function prefixQuantity(text: string): number | null {
  const prefix = parseQuantityPrefix(text.trim());
  return prefix !== null && prefix.code === "" ? prefix.quantity : null;
}

/** Quantity times the product's pack units, in thousandths so 0.1 x 3 stays 0.3. */
function packedQuantity(product: Product, quantity: number | null): number {
  const pack = isMeasuredUnit(product.unit) ? 1 : Math.max(1, product.packQuantity || 1);
  return (toMilli(quantity ?? 1) * pack) / 1000;
}

function isTextInput(element: Element | null): element is HTMLInputElement | HTMLTextAreaElement {
  if (!element) return false;
  if (element.tagName === "TEXTAREA") return true;
  if (element.tagName !== "INPUT") return false;
  const type = (element as HTMLInputElement).type;
  return ["text", "search", "", "tel", "number", "password"].includes(type);
}

export function SaleScreen({
  db,
  session,
  onSync,
  syncStatus,
  pendingUpdate,
  onBusyChange,
  scanner,
  devices: givenDevices,
}: SaleScreenProps<SaleSession> & SaleScreenOwnProps) {
  const devices = useMemo<SaleDevices>(() => ({ ...realDevices, ...givenDevices }), [givenDevices]);
  const devicesRef = useRef(devices);
  devicesRef.current = devices;
  const sessionRef = useRef(session);
  sessionRef.current = session;

  const [sale, setSaleState] = useState<Sale | null>(null);
  const saleRef = useRef<Sale | null>(null);
  const [dialog, setDialogState] = useState<SaleDialog | null>(null);
  const dialogRef = useRef<SaleDialog | null>(null);
  const [message, setMessage] = useState(session.keymapWarning ?? "");
  const [feedback, setFeedback] = useState<ToneName | null>(null);
  const [lastFeedback, setLastFeedback] = useState<ToneName | null>(null);
  const [favorites, setFavorites] = useState<Product[]>([]);
  const [customerBalance, setCustomerBalance] = useState<number | null>(null);
  const [priceCheckText, setPriceCheckText] = useState("");
  const [lastSale, setLastSale] = useState<LastSaleSummary | null>(null);
  const zClosed = useRef(false);
  const lastCodeAt = useRef(-Infinity);
  const lastEmptyEnterAt = useRef(-Infinity);
  const codeField = useRef<HTMLInputElement>(null);
  const dialogBox = useRef<HTMLDivElement>(null);
  const feedbackTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const saving = useRef<Promise<void>>(Promise.resolve());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(feedbackTimer.current);
    };
  }, []);

  // ------------------------------------------------------------ screen operations

  const focusCodeField = useCallback(() => {
    requestAnimationFrame(() => {
      if (dialogRef.current === null && codeField.current && document.activeElement !== codeField.current) {
        codeField.current.focus();
      }
    });
  }, []);

  const openDialog = useCallback((next: SaleDialog) => {
    dialogRef.current = next;
    setDialogState(next);
  }, []);

  const closeDialog = useCallback(() => {
    dialogRef.current = null;
    setDialogState(null);
    focusCodeField();
  }, [focusCodeField]);

  const signalFeedback = useCallback((tone: ToneName) => {
    devicesRef.current.tone(tone);
    setFeedback(tone);
    setLastFeedback(tone);
    clearTimeout(feedbackTimer.current);
    feedbackTimer.current = setTimeout(() => setFeedback(null), FEEDBACK_MS);
  }, []);

  const say = useCallback(
    (text: string, tone?: ToneName) => {
      setMessage(text);
      if (tone) signalFeedback(tone);
    },
    [signalFeedback],
  );

  /** Keeps the sale: the kept reference at once, the screen on its next draw, kv in order of the changes. */
  const commitSale = useCallback(
    (next: Sale) => {
      saleRef.current = next;
      setSaleState(next);
      saving.current = saving.current
        .then(() => saveCurrentSale(db, next))
        .catch((error: unknown) => {
          if (mounted.current) say("A venda não foi gravada: " + errorText(error), "erro");
        });
    },
    [db, say],
  );

  /**
   * Applies one change to the current sale and its promotions. Until the sale in
   * progress has been read from kv nothing changes: a fresh sale would replace it.
   */
  const updateSale = useCallback(
    (change: (sale: Sale) => Sale): boolean => {
      const current = saleRef.current;
      if (current === null) {
        signalFeedback("erro");
        return false;
      }
      try {
        const next = applyPromotions(change(current), sessionRef.current.promotions ?? [], devicesRef.current.now());
        commitSale(next);
        return true;
      } catch (error) {
        if (!(error instanceof SaleError)) throw error;
        say(saleErrorText(error.code), "erro");
        return false;
      }
    },
    [commitSale, say, signalFeedback],
  );

  const newSaleLocked = useCallback((): boolean => {
    const outdated = sessionRef.current.outdated;
    const current = saleRef.current;
    if (!outdated || (current !== null && activeLines(current).length > 0)) return false;
    say(lockMessage(outdated), "erro");
    return true;
  }, [say]);

  // ------------------------------------------------------------ loading

  useEffect(() => {
    let live = true;
    void loadCurrentSale(db).then(
      (loaded) => {
        if (!live || saleRef.current !== null) return;
        saleRef.current = loaded;
        setSaleState(loaded);
      },
      (error: unknown) => {
        // The sale in progress stays in kv; nothing is replaced by a fresh one.
        if (live) say("A venda em andamento não abriu: " + errorText(error), "erro");
      },
    );
    return () => {
      live = false;
    };
  }, [db, say]);

  const favoriteIds = (session.favorites ?? []).join("\u0000");
  useEffect(() => {
    let live = true;
    const ids = favoriteIds === "" ? [] : favoriteIds.split("\u0000");
    productsByIds(db, ids).then(
      (found) => live && setFavorites(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [db, favoriteIds]);

  const customerId = sale?.customer?.id ?? null;
  const fidelidade = session.fidelidade ?? null;
  useEffect(() => {
    let live = true;
    if (!customerId || !fidelidade) {
      setCustomerBalance(null);
      return;
    }
    loyaltyPointsWithUnsent(db, customerId).then(
      (balance) => live && setCustomerBalance(balance),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [db, customerId, fidelidade]);

  // The register is busy (no update installs) with an active line or a dialog open.
  const busy = (sale !== null && activeLines(sale).length > 0) || dialog !== null;
  useEffect(() => onBusyChange(busy), [busy, onBusyChange]);

  // ------------------------------------------------------------ customer display

  const loja = session.storeInfo?.name ?? "";
  useEffect(() => {
    if (sale === null) return;
    const publish = () => {
      const shown = saleRef.current ?? sale;
      const state = saleDisplayState(shown, loja);
      // The end of the sale stays on the customer's side until the next item.
      const fim = lastSale && shown.lines.length === 0 ? { totalCents: lastSale.totalCents, trocoCents: lastSale.changeCents } : null;
      publishDisplay({ ...state, fim });
    };
    publish();
    return onDisplayRequest(publish);
  }, [sale, loja, lastSale]);

  // ------------------------------------------------------------ the product chain

  /** Adds the line after the stock check; answers the line it went to, or null. */
  const checkStockThenAdd = useCallback(
    async (product: Product, quantity: number, scaleTotalCents?: number): Promise<string | null> => {
      const current = saleRef.current;
      if (current === null) return null;
      const item: ItemInput = {
        productId: product.id,
        name: product.name,
        unit: product.unit,
        unitPriceCents: product.priceCents,
        quantity,
        ...(scaleTotalCents !== undefined ? { scaleTotalCents } : {}),
      };
      const add = (semEstoque?: SemEstoque) =>
        updateSale((s) => addItem(s, semEstoque ? { ...item, semEstoque } : item)) ? saleRef.current?.selected ?? null : null;
      const check = await checkStock(db, sessionRef.current.semEstoque ?? "avisar", current, product.id, quantity);
      if (check.ok) {
        const line = add();
        if (line !== null) say("", "sucesso");
        return line;
      }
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
      const line = add(action.semEstoque);
      if (line !== null) say(action.message ?? "", "sucesso");
      return line;
    },
    [db, openDialog, say, signalFeedback, updateSale],
  );

  const addSerialItem = useCallback(
    (product: Pick<Product, "id" | "name" | "unit" | "priceCents">, serial: string): string | null => {
      const item: ItemInput = { productId: product.id, name: product.name, unit: product.unit, unitPriceCents: product.priceCents, quantity: 1, serial };
      if (!updateSale((s) => addItem(s, item))) return null;
      say(`${product.name} · IMEI ${serial}`, "sucesso");
      return saleRef.current?.selected ?? null;
    },
    [say, updateSale],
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
    [checkStockThenAdd, closeDialog, newSaleLocked, openDialog, signalFeedback],
  );

  /** Adds a catalogue product; `quantity` null means none was given. Answers the line it went to. */
  const addProduct = useCallback(
    async (product: Product, quantity: number | null): Promise<string | null> => {
      if (newSaleLocked()) return null;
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
    [checkStockThenAdd, db, newSaleLocked, openDialog, weigh],
  );

  /** Turns a product code into a sale line; answers the line it went to, or null. */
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
    [addProduct, addSerialItem, checkStockThenAdd, db, newSaleLocked, openDialog, say],
  );

  const lookUpPrice = useCallback(
    async (code: string) => {
      const product = await findProductByCode(db, code);
      if (product) {
        setPriceCheckText(`${product.name} · ${formatBRL(product.priceCents)}${isMeasuredUnit(product.unit) ? "/kg" : ""}`);
        signalFeedback("sucesso");
      } else {
        setPriceCheckText(`Código ${code} não encontrado`);
        signalFeedback("nao-encontrado");
      }
    },
    [db, signalFeedback],
  );

  /** Puts a scanned code into the open dialog's own code input and submits its form. */
  const feedDialogInput = useCallback((selector: string, code: string) => {
    const input = dialogBox.current?.querySelector<HTMLInputElement>(selector);
    if (!input) return;
    input.value = code;
    input.form?.requestSubmit();
  }, []);

  // ------------------------------------------------------------ routing

  const routeScannedCode = useCallback(
    async (scanned: ScannedCode): Promise<void> => {
      if (zClosed.current) return;
      if (saleRef.current === null) {
        // The sale in progress is still being read: a code now would start another one.
        signalFeedback("erro");
        return;
      }
      const route = routeCode(scanned.code, {
        zClosed: zClosed.current,
        dialog: dialogRef.current?.kind ?? null,
        operatorPresent: sessionRef.current.operator !== null,
        today: devicesRef.current.now(),
      });
      try {
        if (!keepsDialog(route)) {
          if (dialogRef.current !== null) closeDialog();
        }
        switch (route.kind) {
          case "ignorar":
            return;
          case "leituraHardware":
            signalFeedback("sucesso");
            return;
          case "consultarPreco":
            await lookUpPrice(route.code);
            return;
          case "imei":
            feedDialogInput('input[name="serial"]', route.code);
            return;
          case "etiqueta":
            feedDialogInput('input[name="etq-codigo"]', route.code);
            return;
          case "cupomParaTroca":
            window.dispatchEvent(new CustomEvent("varu-troca", { detail: route.code }));
            return;
          case "abrirTroca":
          case "cupomAviso":
            // The returns dialog comes with the cash menu; until then the message says where to go.
            say("Cupom de venda: para trocar, abra a troca (Menu → Troca / devolução)");
            return;
          case "vale":
            window.dispatchEvent(new CustomEvent("varu-vale", { detail: route.code }));
            return;
        }
        const field = codeField.current;
        const quantity = field ? prefixQuantity(field.value) : null;
        if (field) field.value = "";
        switch (route.kind) {
          case "nfce":
            say(route.message, "sucesso");
            break;
          case "vencido":
            say(route.message, "erro");
            break;
          case "gs1": {
            const before = new Set((saleRef.current?.lines ?? []).map((l) => l.lineId));
            const line = await registerCode(route.gs1.code, { valid: true, quantity: route.gs1.pesoKg ?? quantity });
            const { lote, validade } = route.gs1;
            if (line !== null && (lote || validade)) {
              const target = saleRef.current?.lines.find((l) => l.lineId === line);
              // A merge into a line that already has its lot keeps that lot.
              if (target && (!before.has(line) || !target.lote)) {
                updateSale((s) => ({
                  ...s,
                  lines: s.lines.map((l) =>
                    l.lineId === line ? { ...l, ...(lote ? { lote } : {}), ...(validade ? { validade } : {}) } : l,
                  ),
                }));
              }
            }
            break;
          }
          case "produto":
            await registerCode(route.code, { valid: route.valid, quantity });
            break;
          case "indicacao":
            await takeReferral(route.value);
            break;
          case "cliente": {
            const customer = await customerByLoyaltyCode(db, route.value);
            if (!customer) say(`Cartão ${route.value.toUpperCase()} não encontrado: sincronize o caixa`, "erro");
            else if (updateSale((s) => ({ ...s, customer: { id: customer.id, name: customer.name, document: customer.document ?? null } })))
              signalFeedback("sucesso");
            return;
          }
          case "comanda": {
            const numero = parseComandaNumber(route.value);
            if (numero === null) say(`Comanda ${route.value} inválida`, "erro");
            else if (sessionRef.current.operator === null) say("Nenhum operador no caixa");
            // The comanda dialog comes with the sale actions; until then the number is only confirmed.
            else say(`Comanda ${numero}: disponível em breve`, "sucesso");
            return;
          }
          case "outro":
            say(route.message, "sucesso");
            break;
        }
      } catch (error) {
        say(errorText(error), "erro");
      }
      focusCodeField();

      async function takeReferral(value: string) {
        const code = value.trim().toUpperCase();
        if (!/^[2-9A-Z]{6}$/.test(code)) {
          say(`Código de indicação ${code} inválido`, "erro");
          return;
        }
        const current = saleRef.current;
        const customer = current?.customer?.id ? await customerById(db, current.customer.id) : null;
        if (customer && (customer as { referralCode?: string | null }).referralCode === code) {
          say("Autoindicação: o cliente não pode usar o próprio código", "erro");
          return;
        }
        if (!updateSale((s) => ({ ...s, indicacao: { code } }))) return;
        const noCustomer = !saleRef.current?.customer?.id;
        say(`Indicação ${code} registrada${noCustomer ? ": identifique ou cadastre o cliente novo (F5)" : ""}`, "sucesso");
      }
    },
    [closeDialog, db, feedDialogInput, focusCodeField, lookUpPrice, registerCode, say, signalFeedback, updateSale],
  );
  const routeRef = useRef(routeScannedCode);
  routeRef.current = routeScannedCode;

  // ------------------------------------------------------------ actions

  /** The actions built so far: one entry each; the bar and the key map show only these. */
  const saleActions: Record<string, { run: () => void }> = {
    pagamento: {
      run: () => {
        const current = saleRef.current;
        if (!current || activeLines(current).length === 0) {
          say("Lance um item antes de pagar", "erro");
          return;
        }
        openDialog({ kind: "pagamento" });
      },
    },
    quantidade: {
      run: () => {
        const current = saleRef.current;
        if (!current?.selected || !current.lines.some((l) => l.lineId === current.selected)) {
          say("Nenhum item para alterar a quantidade");
          focusCodeField();
          return;
        }
        openDialog({ kind: "quantidade" });
      },
    },
    consultarPreco: {
      run: () => {
        setPriceCheckText("");
        openDialog({ kind: "preco" });
      },
    },
    voltar: {
      run: () => {
        if (codeField.current) codeField.current.value = "";
        setMessage("");
        focusCodeField();
      },
    },
  };
  const actionsRef = useRef(saleActions);
  actionsRef.current = saleActions;

  const runActionNow = useCallback(
    (action: string) => {
      if (saleRef.current === null) {
        signalFeedback("erro");
        return;
      }
      actionsRef.current[action]?.run();
    },
    [signalFeedback],
  );

  /** A confirmed quantity; discounts the new quantity takes past the operator's limit are asked again. */
  const confirmQuantity = useCallback(
    (value: number): string | null => {
      const current = saleRef.current;
      const lineId = current?.selected;
      if (!current || !lineId) return "Nenhum item para alterar a quantidade";
      let changed: Sale;
      try {
        changed = applyPromotions(setLineQuantity(current, lineId, value), sessionRef.current.promotions ?? [], devicesRef.current.now());
      } catch (error) {
        if (error instanceof SaleError) return saleErrorText(error.code);
        throw error;
      }
      const operator = sessionRef.current.operator;
      const limit = operator ? operatorDiscountLimit({ descontoMaxOperador: sessionRef.current.descontoMaxOperador ?? 5 }, operator) : 0;
      const targets = discountsOverLimit(current, changed, limit);
      if (targets.length > 0) {
        openDialog({ kind: "recheck", sale: changed, targets, limit });
        return null;
      }
      commitSale(changed);
      closeDialog();
      return null;
    },
    [closeDialog, commitSale, openDialog],
  );

  // ------------------------------------------------------------ payment and finishing

  const addSalePayment = useCallback(
    async (payment: Payment): Promise<string | null> => {
      const current = saleRef.current;
      if (current === null) return saleErrorText("venda-vazia");
      const checks = await readPaymentChecks(db, current, payment, devicesRef.current.now().getTime());
      // The sale may have changed while the books were read: the payment goes on the latest one.
      const latest = saleRef.current ?? current;
      try {
        commitSale(addPayment(latest, payment, checks));
        return null;
      } catch (error) {
        if (error instanceof SaleError) return saleErrorText(error.code);
        throw error;
      }
    },
    [commitSale, db],
  );

  const removeSalePayment = useCallback(
    (paymentId: string) => {
      const current = saleRef.current;
      if (current !== null) commitSale(removePayment(current, paymentId));
    },
    [commitSale],
  );

  const printSaleJob = useCallback(
    (job: Uint8Array, successText: string | null) => {
      const printer = sessionRef.current.printer;
      if (!printer) return;
      devicesRef.current.print(printer, job).then(
        () => successText && mounted.current && say(successText, "sucesso"),
        (error: unknown) => mounted.current && say("Impressora: " + errorText(error), "erro"),
      );
    },
    [say],
  );

  const printSaleReceipt = useCallback(
    (record: Sale, options: { openDrawer: boolean; successText: string | null; nfce: NfceResult | null }) => {
      const current = sessionRef.current;
      const header = {
        storeName: current.storeInfo?.name ?? "",
        document: current.storeInfo?.document ?? null,
        address: current.storeInfo?.address ?? null,
        operatorName: current.operator?.name ?? null,
      };
      const job = buildReceipt(record, header, {
        width: current.printer?.largura ?? 80,
        footer: current.receipt?.rodape ?? null,
        openDrawer: options.openDrawer,
        nfce: options.nfce,
        trocaQr: true,
      });
      printSaleJob(job, options.successText);
    },
    [printSaleJob],
  );

  const finishing = useRef(false);
  const finishCurrentSale = useCallback(async (): Promise<string | null> => {
    if (finishing.current) return null;
    finishing.current = true;
    try {
      const current = sessionRef.current;
      const context = { db, fetch: devicesRef.current.fetch };
      const { text } = await finishSale({
        db,
        sale: saleRef.current,
        settings: {
          cashSessionId: current.cash?.id ?? null,
          operatorId: current.operator?.id ?? null,
          terminalId: current.terminalId,
          storeId: current.storeId,
          fidelidade: current.fidelidade ?? null,
          fiscal: current.fiscal ?? { mode: "nao_fiscal", environment: "homologacao" },
          printer: current.printer ?? { tipo: "nenhuma" },
          receipt: current.receipt ?? { impressao: "automatica" },
        },
        now: () => devicesRef.current.now().getTime(),
        newSale,
        settled: () => saving.current,
        showNextSale: (next) => {
          saleRef.current = next;
          setSaleState(next);
        },
        closeDialog,
        signalFeedback,
        setLastSale,
        say: (text, tone) => {
          if (mounted.current) say(text, tone);
        },
        requestNfce: (record) => requestNfce(context, record),
        nfceTimeoutMs: devicesRef.current.nfceTimeoutMs,
        issueContingency: async (record) => {
          const nfce = await issueContingencyNfce(db, record, devicesRef.current.now().getTime());
          return nfce ? { numero: nfce.numero, result: contingencyNfceResult(nfce) } : null;
        },
        printReceipt: printSaleReceipt,
        openDrawer: () => printSaleJob(drawerPulseJob(), null),
        askPrint: (record, nfce) => {
          if (mounted.current) openDialog({ kind: "imprimir", record, nfce });
        },
      });
      return text;
    } finally {
      finishing.current = false;
    }
  }, [closeDialog, db, openDialog, printSaleJob, printSaleReceipt, say, signalFeedback]);

  // ------------------------------------------------------------ keys

  const keymap = session.keymap ?? defaultKeymap;
  const favoritesRef = useRef(favorites);
  favoritesRef.current = favorites;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isReservedKey(event)) event.preventDefault();
      if (dialogRef.current !== null) {
        const box = dialogBox.current?.querySelector<HTMLElement>('[role="dialog"]') ?? null;
        if (box && !box.contains(document.activeElement) && dialogNavigationKeys.includes(event.key) && event.isTrusted) {
          event.preventDefault();
          event.stopPropagation();
          const target = box.querySelector<HTMLElement>(dialogFocusSelector) ?? box;
          target.focus();
          target.dispatchEvent(new KeyboardEvent("keydown", { key: event.key, code: event.code, bubbles: true, cancelable: true }));
        }
        return;
      }
      if (event.key === "ArrowUp" || event.key === "ArrowDown") {
        event.preventDefault();
        updateSale((s) => moveSelection(s, event.key === "ArrowUp" ? -1 : 1));
        return;
      }
      if (event.key === "Delete" && !event.ctrlKey && codeField.current?.value === "") {
        event.preventDefault();
        runActionNow("cancelarItem");
        return;
      }
      const favorite = favoriteIndex(event);
      if (favorite !== null) {
        event.preventDefault();
        const product = favoritesRef.current[favorite];
        if (product) {
          if (saleRef.current === null) signalFeedback("erro");
          else void addProduct(product, null).catch((error: unknown) => say(errorText(error), "erro"));
        }
        return;
      }
      const action = actionForKey(keymap, event);
      if (action !== null && actionsRef.current[action]) {
        event.preventDefault();
        runActionNow(action);
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [addProduct, keymap, runActionNow, say, signalFeedback, updateSale]);

  // Enter under the not-found dialog, then the wedge: both on the document, in that order.
  const wedgeConfig = scanner ?? defaultWedgeConfig;
  useEffect(() => {
    const onNotFoundEnter = (event: KeyboardEvent) => {
      const open = dialogRef.current;
      if (event.key !== "Enter" || open?.kind !== "naoEncontrado" || open.enterAntes) return;
      const target = event.target instanceof Element ? event.target : null;
      const form = target?.closest("form");
      if (target?.closest('[role="listbox"], [role="option"]') || (form && form !== codeField.current?.form)) return;
      event.preventDefault();
      event.stopPropagation();
      openDialog({ ...open, enterAntes: true });
    };
    const detector = new WedgeDetector(wedgeConfig);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const handle = (code: ScannedCode, event: KeyboardEvent | null) => {
      if (event) {
        event.preventDefault();
        event.stopPropagation();
      }
      lastCodeAt.current = performance.now();
      const focused = document.activeElement;
      if (isTextInput(focused) && focused.value.endsWith(code.code)) {
        focused.value = focused.value.slice(0, focused.value.length - code.code.length);
      }
      void routeRef.current(code);
    };
    const onWedgeKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
      const code = detector.feed(event.key, event.timeStamp);
      if (code) {
        handle(code, event);
        return;
      }
      if (wedgeConfig.suffix === "none" && event.key.length === 1) {
        clearTimeout(timer);
        timer = setTimeout(() => {
          const flushed = detector.flush(performance.now());
          if (flushed) handle(flushed, null);
        }, 2 * wedgeConfig.maxGapMs);
      }
    };
    document.addEventListener("keydown", onNotFoundEnter, { capture: true });
    document.addEventListener("keydown", onWedgeKey, { capture: true });
    return () => {
      clearTimeout(timer);
      document.removeEventListener("keydown", onNotFoundEnter, { capture: true });
      document.removeEventListener("keydown", onWedgeKey, { capture: true });
    };
  }, [openDialog, wedgeConfig]);

  const submitCode = useCallback(
    (event: FormEvent<HTMLFormElement>) => {
      event.preventDefault();
      const field = codeField.current;
      if (!field) return;
      const text = field.value.trim();
      if (text === "") {
        lastEmptyEnterAt.current = performance.now();
        return;
      }
      field.value = "";
      lastCodeAt.current = performance.now();
      const prefix = parseQuantityPrefix(text);
      if (prefix === null && classifyCode(text).kind !== "produto") {
        void routeRef.current({ code: text, durationMs: 0, length: text.length });
        return;
      }
      if (prefix !== null && prefix.code === "") {
        field.value = text;
        return;
      }
      if (saleRef.current === null) {
        signalFeedback("erro");
        return;
      }
      void registerCode(prefix ? prefix.code : text, { quantity: prefix ? prefix.quantity : null })
        .catch((error: unknown) => say(errorText(error), "erro"))
        .finally(focusCodeField);
    },
    [focusCodeField, registerCode, say, signalFeedback],
  );

  // ------------------------------------------------------------ serial reader

  const serial = session.serialScanner;
  const serialEnabled = serial?.enabled === true;
  const serialPort = serial?.port ?? "";
  const serialBaud = serial?.baudRate ?? 0;
  useEffect(() => {
    if (!serialEnabled) return;
    let stop: (() => void) | null = null;
    let discarded = false;
    void devicesRef.current
      .startSerialScanner(
        { enabled: true, port: serialPort, baudRate: serialBaud },
        (line) => void routeRef.current({ code: line, durationMs: 0, length: line.length }),
        (text) => {
          if (!discarded) say("Leitor serial: " + text, "erro");
        },
      )
      .then((stopReader) => {
        if (discarded) stopReader();
        else stop = stopReader;
      });
    return () => {
      discarded = true;
      stop?.();
    };
  }, [serialEnabled, serialPort, serialBaud, say]);

  // ------------------------------------------------------------ print polls

  const cloud = { db, fetch: devices.fetch };
  const printer = session.printer;
  const operatorId = session.operator?.id ?? "";
  const setores = [...(session.pedidosSetores ?? [])];
  usePoll(
    session.imprimePedidos === true && session.comandaModo === "compartilhada" && printer !== undefined,
    KITCHEN_POLL_MS,
    (pending) =>
      kitchenTick(
        {
          orders: async () =>
            (await comandasApi.acao<{ pedidos?: CloudKitchenOrder[] }>(cloud, { acao: "pedidos", setores, operatorId })).pedidos ?? [],
          print: (order) => devicesRef.current.sendToPrinter(printer!, buildKitchenTicket(order, printer!.largura)),
          handBack: async (ids) => {
            await comandasApi.acao(cloud, { acao: "reimprimir", ids, operatorId });
          },
        },
        pending,
      ),
    (text) => say(text),
    [operatorId, setores.join("\u0000"), JSON.stringify(printer ?? null)].join("|"),
  );
  const labels = session.etiquetadora;
  usePoll(
    labels !== undefined && labels.tipo !== "nenhuma",
    LABEL_POLL_MS,
    (pending) =>
      labelTick<CloudLabelJob<LabelJobItem>>(
        {
          jobs: async () => (await etiquetasApi.pegar(cloud)) as unknown as CloudLabelJob<LabelJobItem>[],
          print: (job) => devicesRef.current.sendToPrinter(labels!, buildLabelJob(job.itens, labels!, labelDate(devicesRef.current.now()))),
          handBack: (ids) => etiquetasApi.reimprimir(cloud, ids),
        },
        pending,
      ),
    (text) => say(text),
    JSON.stringify(labels ?? null),
  );

  // ------------------------------------------------------------ focus

  const loaded = sale !== null;
  useEffect(() => {
    if (!loaded) return;
    const back = () => {
      if (dialogRef.current === null && document.activeElement !== codeField.current) focusCodeField();
    };
    document.addEventListener("focusin", back);
    document.addEventListener("click", back);
    window.addEventListener("focus", back);
    const field = codeField.current;
    field?.addEventListener("blur", back);
    field?.focus();
    return () => {
      document.removeEventListener("focusin", back);
      document.removeEventListener("click", back);
      window.removeEventListener("focus", back);
      field?.removeEventListener("blur", back);
    };
  }, [loaded, focusCodeField]);

  useLayoutEffect(() => {
    if (dialog === null) focusCodeField();
  }, [dialog, focusCodeField]);

  // ------------------------------------------------------------ drawing

  if (sale === null) {
    return (
      <main className="start">
        <p className="hint" role="status">
          {OPENING_SALE}
        </p>
      </main>
    );
  }

  const lines = sale.lines ?? [];
  const live = activeLines(sale);
  const lastLine = lines[lines.length - 1];
  const comunicados = session.comunicados ?? [];
  const fee = saleServiceFeeCents(sale);
  const discounts = totalDiscountCents(sale);
  const customer = sale.customer;
  const payKey = keymap.pagamento;

  return (
    <div className="pdv">
      <header className="topbar">
        <BrandMark session={session} />
        <div className="topbar-status">
          <strong className="operator">{session.operator?.name}</strong>
          {session.revoked && <span className="notice danger">Caixa revogado no painel</span>}
          <span>{(session.activeProducts ?? 0) + " produtos"}</span>
          {session.outdated && <span className="notice danger">Versão desatualizada: atualize o caixa</span>}
          {pendingUpdate && (
            <span className="notice warning">
              {(pendingUpdate.downgrade ? "Voltando para a versão " + pendingUpdate.version : "Atualização " + pendingUpdate.version + " pronta") +
                ": instala às " +
                session.updateWindow.inicio +
                " ou ao fechar o caixa"}
            </span>
          )}
          <span className="sync" role="status" onDoubleClick={onSync}>
            {syncStatus}
          </span>
        </div>
      </header>
      {comunicados.length > 0 && (
        <section className="comunicados" aria-label="Comunicados da Kelmo">
          {comunicados.slice(0, 2).map((c, i) => (
            <p key={i} className="comunicado" data-kind={c.kind}>
              <strong>{announcementTitle(c.kind) + ": " + c.title}</strong> {c.body ?? ""}
            </p>
          ))}
        </section>
      )}
      <div className="sale" data-feedback={feedback ?? undefined}>
        <section className="register" aria-label="Venda">
          <form className="code" onSubmit={submitCode}>
            <label htmlFor="code">Código</label>
            <input
              ref={codeField}
              id="code"
              name="code"
              autoComplete="off"
              placeholder="Bipe ou digite o código"
              aria-describedby="sale-message"
              onKeyDown={(event) => {
                if (event.key === "Tab") event.preventDefault();
              }}
            />
          </form>
          <p id="sale-message" className="message" aria-live="polite" hidden={message === ""} data-last-feedback={lastFeedback ?? undefined}>
            {message}
          </p>
          {favorites.length > 0 && (
            <div className="favorites" role="group" aria-label="Favoritos">
              {favorites.map((product, index) => (
                <button
                  key={product.id + ":" + index}
                  type="button"
                  className="btn"
                  tabIndex={-1}
                  onClick={() => void addProduct(product, null).catch((error: unknown) => say(errorText(error), "erro"))}
                >
                  <kbd>{favoriteKeyLabel(index) ?? ""}</kbd>
                  <FavoritePhoto name={product.name} url={product.imageUrl} />
                  <span>{product.name}</span>
                  <span>{formatBRL(product.priceCents)}</span>
                </button>
              ))}
            </div>
          )}
          <div className="items-wrap">
            <table className="items">
              <thead>
                <tr>
                  <th>#</th>
                  <th>Produto</th>
                  <th>Qtd</th>
                  <th>Unitário</th>
                  <th>Desc.</th>
                  <th>Total</th>
                </tr>
              </thead>
              <tbody>
                {lines.map((line, index) => {
                  const off = lineDiscountCents(line);
                  return (
                    <tr
                      key={line.lineId}
                      aria-selected={line.lineId === sale.selected}
                      data-cancelled={line.cancelled ? "true" : undefined}
                    >
                      <td>{index + 1}</td>
                      <td>
                        {line.name}
                        {line.serials && line.serials.length > 0 && <small>{"IMEI " + line.serials.join(", ")}</small>}
                      </td>
                      <td>{formatQuantity(line.unit, line.quantity)}</td>
                      <td>{formatBRL(line.unitPriceCents)}</td>
                      <td className={line.cancelled ? "danger" : undefined}>
                        {line.cancelled ? "Cancelado" : off > 0 ? "-" + formatBRL(off) : ""}
                        {!line.cancelled && line.promo && <small className="promo">{line.promo.name}</small>}
                      </td>
                      <td>{formatBRL(line.cancelled ? 0 : lineNetCents(line))}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
            {lines.length === 0 && (
              <p className="empty">
                Caixa livre. Bipe um produto ou digite o código e tecle <kbd>Enter</kbd>.
              </p>
            )}
          </div>
        </section>
        <aside className="tally" aria-label="Resumo da venda">
          <p className="tally-label">Último item</p>
          <p className="last-item">{lastLine ? lineCaption(lastLine) : ""}</p>
          {lastSale && lines.length === 0 && (
            <div className="last-sale">
              <p>
                {"Venda finalizada: " + formatBRL(lastSale.totalCents) + " · Troco "}
                <strong>{formatBRL(lastSale.changeCents)}</strong>
              </p>
              {lastSale.fidelidade && <p>{"Fidelidade: " + lastSale.fidelidade}</p>}
            </div>
          )}
          <div className="tally-foot">
            {sale.indicacao && <Row label="Indicação" value={sale.indicacao.code} />}
            {sale.fidelidade?.resgate && (
              <Row
                label="Resgate"
                value={loyaltyAmountText(fidelidade, sale.fidelidade.resgate.pontos) + " -" + formatBRL(sale.fidelidade.resgate.descontoCents)}
                off
              />
            )}
            {sale.beneficio && <Row label="Benefício" value={"-" + formatBRL(sale.beneficio.descontoCents)} off />}
            {sale.comanda != null && <Row label="Comanda / mesa" value={String(sale.comanda)} />}
            {fee > 0 && (
              <Row
                label="Itens"
                value={formatBRL(saleTotalCents(sale)) + " · Serviço " + String(sale.serviceFee?.pct ?? 0).replace(".", ",") + "% " + formatBRL(fee)}
              />
            )}
            {sale.seller && <Row label="Vendedor" value={sale.seller.name} />}
            {customer && (
              <Row
                label="Cliente"
                value={
                  (customer.name ? customer.name : customer.document ? "CPF/CNPJ " + formatDocument(customer.document) : "Cliente") +
                  (customerBalance !== null ? " · " + loyaltyAmountText(fidelidade, customerBalance) : "")
                }
              />
            )}
            {discounts > 0 && (
              <Row
                label="Itens"
                value={formatBRL(live.reduce((sum, l) => sum + l.totalCents, 0)) + " · Descontos -" + formatBRL(discounts)}
              />
            )}
          </div>
          <p className="tally-label">Total</p>
          <p className="total" data-testid="total">
            {formatBRL(amountDueCents(sale))}
          </p>
          <p className="pay-hint">
            {payKey && <kbd>{keyLabel(payKey)}</kbd>}
            {" para pagar · " + live.length + " item(ns)"}
          </p>
        </aside>
      </div>
      <nav className="actionbar" aria-label="Atalhos">
        {actionBarOrder
          .filter((action) => saleActions[action])
          .map((action) => (
            <button key={action} type="button" tabIndex={-1} className={action === "pagamento" ? "pay" : undefined} onClick={() => runActionNow(action)}>
              <kbd>{keyLabel(keymap[action] ?? "")}</kbd>
              <span className="action-label">{actionBarLabels[action]}</span>
            </button>
          ))}
      </nav>
      {dialog?.kind === "pagamento" && sale && (
        <div ref={dialogBox}>
          <ModalFrame title={PAYMENT_TITLE} onClose={closeDialog}>
            <PaymentScreen
              db={db}
              session={session}
              sale={sale}
              onAdd={addSalePayment}
              onRemove={removeSalePayment}
              onFinish={finishCurrentSale}
              newId={() => newId()}
              now={() => devices.now().getTime()}
              onClose={closeDialog}
              cloud={{ db, fetch: devices.fetch }}
            />
          </ModalFrame>
        </div>
      )}
      {dialog?.kind === "imprimir" && (
        <div ref={dialogBox}>
          <PrintQuestion
            onClose={closeDialog}
            onPrint={() => {
              closeDialog();
              printSaleReceipt(dialog.record, { openDrawer: false, successText: "Cupom impresso", nfce: dialog.nfce });
            }}
          />
        </div>
      )}
      {dialog && dialog.kind !== "pagamento" && dialog.kind !== "imprimir" && (
        <div ref={dialogBox}>
          <DialogView
            dialog={dialog}
            db={db}
            sale={sale}
            priceCheckText={priceCheckText}
            onClose={closeDialog}
            onLookUpPrice={(code) => void lookUpPrice(code)}
            onQuantity={confirmQuantity}
            onRecheckAuthorized={(d, authoriser) => {
              commitSale(reauthorizeDiscounts(d.sale, d.targets, authoriser.id));
              say(discountReauthorizedMessage(authoriser.name), "sucesso");
              closeDialog();
              return null;
            }}
            onRecheckRemove={(d) => {
              commitSale(removeDiscounts(d.sale, d.targets));
              say(discountRemovedMessage, "sucesso");
              closeDialog();
              return null;
            }}
            onWeight={(product, value) => {
              if (!isValidQuantity(product.unit, value)) return saleErrorText("quantidade-invalida");
              if (newSaleLocked()) return lockMessage(sessionRef.current.outdated!);
              closeDialog();
              void checkStockThenAdd(product, value).catch((error: unknown) => say(errorText(error), "erro"));
              return null;
            }}
            onNotFoundRegistered={(code) => {
              closeDialog();
              void registerCode(code).catch((error: unknown) => say(errorText(error), "erro"));
            }}
            onManual={({ name, priceCents }) => {
              closeDialog();
              const item: ItemInput = { productId: MANUAL_PRODUCT_ID, name, unit: "UN", unitPriceCents: priceCents, quantity: 1 };
              if (updateSale((s) => addItem(s, item))) say("", "sucesso");
            }}
            canRegister={session.operator !== null && operatorCan(session.operator, "produtos.editar")}
            onVariant={(variant, quantity) => {
              closeDialog();
              void addProduct(variant, quantity).catch((error: unknown) => say(errorText(error), "erro"));
            }}
            onSerial={(product, serialNumber) => {
              closeDialog();
              addSerialItem(product, serialNumber);
              return null;
            }}
            onNoStockAuthorized={(d, authoriser) => {
              closeDialog();
              const semEstoque: SemEstoque = { saldo: d.saldo, autorizadoPor: authoriser.id };
              if (updateSale((s) => addItem(s, { ...d.lancar, semEstoque })))
                say(noStockReleasedMessage(authoriser.name, d.product.name), "sucesso");
              return null;
            }}
          />
        </div>
      )}
    </div>
  );
}

function Row({ label, value, off = false }: { label: string; value: string; off?: boolean }) {
  return (
    <p className="subtotal">
      {label + " "}
      <strong className={off ? "danger" : undefined}>{value}</strong>
    </p>
  );
}

interface DialogViewProps {
  dialog: SaleDialog;
  db: LocalDb;
  sale: Sale;
  priceCheckText: string;
  canRegister: boolean;
  onClose: () => void;
  onLookUpPrice: (code: string) => void;
  onQuantity: (value: number) => string | null;
  onRecheckAuthorized: (dialog: Extract<SaleDialog, { kind: "recheck" }>, authoriser: { id: string; name: string }) => null;
  onRecheckRemove: (dialog: Extract<SaleDialog, { kind: "recheck" }>) => null;
  onWeight: (product: Product, value: number) => string | null;
  onNotFoundRegistered: (code: string) => void;
  onManual: (item: { name: string; priceCents: number }) => void;
  onVariant: (variant: Product, quantity: number | null) => void;
  onSerial: (product: Product, serial: string) => null;
  onNoStockAuthorized: (dialog: Extract<SaleDialog, { kind: "semEstoque" }>, authoriser: { id: string; name: string }) => null;
}

function DialogView(props: DialogViewProps) {
  const { dialog, db, sale, onClose } = props;
  let title: string;
  let body: ReactNode;
  switch (dialog.kind) {
    case "preco":
      title = "Consultar preço";
      body = <PriceCheck result={props.priceCheckText} onLookup={props.onLookUpPrice} />;
      break;
    case "quantidade": {
      const line = sale.lines.find((l) => l.lineId === sale.selected);
      if (!line) return null;
      title = "Quantidade · " + line.name;
      body = (
        <ValuePrompt
          label={isMeasuredUnit(line.unit) ? "Peso (kg)" : "Quantidade"}
          initial={String(line.quantity).replace(".", ",")}
          onConfirm={props.onQuantity}
        />
      );
      break;
    }
    case "recheck":
      title = "Desconto acima do limite";
      body = (
        <DiscountRecheckDialog
          db={db}
          sale={dialog.sale}
          targets={dialog.targets}
          limit={dialog.limit}
          onAuthorized={(authoriser) => props.onRecheckAuthorized(dialog, authoriser)}
          onRemove={() => props.onRecheckRemove(dialog)}
        />
      );
      break;
    case "peso":
      title = "Peso · " + dialog.product.name;
      body = (
        <>
          {dialog.notice && <p className="notice">{dialog.notice}</p>}
          <ValuePrompt label="Peso (kg)" onConfirm={(value) => props.onWeight(dialog.product, value)} />
        </>
      );
      break;
    case "pesando":
      title = "Pesando · " + dialog.product.name;
      body = (
        <>
          <p role="status">Lendo a balança… aguarde o peso estabilizar.</p>
          <p className="hint">Esc cancela e volta para a venda</p>
        </>
      );
      break;
    case "naoEncontrado":
      title = "Produto não encontrado";
      body = (
        <UnknownCodeDialog
          db={db}
          code={dialog.code}
          canRegister={props.canRegister}
          escolherJa={dialog.enterAntes}
          onRegistered={props.onNotFoundRegistered}
          onManual={props.onManual}
        />
      );
      break;
    case "variacoes":
      title = dialog.product.name + ": escolha a variação";
      body = (
        <>
          <ListMenu
            label="Variações"
            items={dialog.variants.map((v) => ({ id: v.id, label: v.variantLabel || v.name, hint: formatBRL(v.priceCents) }))}
            onSelect={(id) => {
              const variant = dialog.variants.find((v) => v.id === id);
              if (variant) props.onVariant(variant, dialog.quantity);
            }}
          />
          <p className="hint">Setas escolhem · Enter lança · Esc volta</p>
        </>
      );
      break;
    case "serie":
      title = "IMEI do aparelho";
      body = <ImeiDialog db={db} product={dialog.product} inSale={serialsInSale(sale)} onConfirm={(s) => props.onSerial(dialog.product, s)} />;
      break;
    case "pagamento":
    case "imprimir":
      return null;
    case "semEstoque":
      title = "Produto sem estoque";
      body = (
        <NoStockDialog db={db} productName={dialog.product.name} saldo={dialog.saldo} onConfirm={(authoriser) => props.onNoStockAuthorized(dialog, authoriser)} />
      );
      break;
  }
  return (
    <ModalFrame title={title} onClose={onClose}>
      {body}
    </ModalFrame>
  );
}
