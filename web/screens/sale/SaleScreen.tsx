// The register's working screen: the sale in progress, the code field and the
// readers that feed it, the tally and the action bar. Every code, whatever reader
// it came from, passes through one routing routine; every change of the sale passes
// through `updateSale` and is written to kv before the next one builds on it.
// The concerns around it live beside it: the kv load and save (useCurrentSale), the
// readers (readers), printing (salePrinting), the print polls (polls), the customer
// display (customerDisplay), the action table (saleActions), the dialogs
// (SaleDialogs) and the panels (SalePanels).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { flushSync } from "react-dom";
import type { ScannedCode, WedgeConfig } from "../../devices/wedge";
import { defaultWedgeConfig } from "../../devices/wedge";
import { classifyCode } from "../../devices/codes";
import { defaultScaleDevice, scaleMessage, scaleMessages, type ScaleReading } from "../../devices/scale";
import { findProductByCode, findProductByInternalCodes, listVariants, productsByIds } from "../../data/productStore";
import { customerByLoyaltyCode, loyaltyPointsWithUnsent } from "../../domain/customers";
import { customerById } from "../../data/customerStore";
import { parseComandaNumber } from "../../domain/comandas";
import { actionForKey, defaultKeymap, favoriteIndex, favoriteKeyLabel, isReservedKey, serialsInSale } from "../../domain/keymap";
import { dialogFocusSelector, dialogNavigationKeys, saleErrorText } from "../../domain/messages";
import { formatBRL, toMilli } from "../../domain/money";
import { operatorCan } from "../../domain/permissions";
import { applyPromotions } from "../../domain/promotions";
import {
  activeLines,
  addItem,
  discountsOverLimit,
  isMeasuredUnit,
  isValidQuantity,
  MANUAL_PRODUCT_ID,
  moveSelection,
  operatorDiscountLimit,
  parseQuantityPrefix,
  reauthorizeDiscounts,
  removeDiscounts,
  discountReauthorizedMessage,
  discountRemovedMessage,
  SaleError,
  setLineQuantity,
  type ItemInput,
  type Sale,
  type SemEstoque,
} from "../../domain/sale";
import { defaultScaleConfig, internalCodeVariants, parseScaleLabel, scaleLabelQuantity } from "../../domain/scaleLabel";
import { findBySerial } from "../../domain/serials";
import { checkStock, noStockReleasedMessage, stockAction } from "../../domain/stock";
import type { ToneName } from "../../devices/tones";
import { errorText } from "../../shell/errorText";
import type { SaleScreenProps } from "../AppRoot";
import { BrandMark } from "../BrandMark";
import { ModalFrame } from "../components/ModalFrame";
import { FavoritePhoto } from "../FavoritePhoto";
import { keepsDialog, routeCode } from "./routeCode";
import { addPayment, readPaymentChecks, removePayment, type Payment } from "../../domain/payments";
import { newSale } from "../../domain/sale";
import { drawerPulseJob } from "../../devices/printing/fixedJobs";
import { issueContingencyNfce, contingencyNfceResult } from "../../fiscal/nfceContingency";
import { requestNfce } from "../../sync/fiscalApi";
import { newId } from "../../data/ids";
import { PaymentScreen, PAYMENT_TITLE } from "../payment/PaymentScreen";
import { finishSale, type LastSaleSummary } from "../payment/finishSale";
import { PrintQuestion } from "../payment/PrintQuestion";
import { usePrintPolls } from "./polls";
import { useCurrentSale } from "./useCurrentSale";
import { useSalePrinting } from "./salePrinting";
import { useCustomerDisplay } from "./customerDisplay";
import { removeTypedCode, textWithoutCode, useSerialReader, useWedge, type TypedCode } from "./readers";
import { NO_OPERATOR_TEXT, saleActions as buildSaleActions } from "./saleActions";
import { ActionDialogView } from "./ActionDialogs";
import { CashMenuContext, type CashMenuSupport } from "./cashMenuSupport";
import { CameraReader } from "../CameraReader";
import { readerReading, typedReading, type HardwareReading } from "../HardwareTestDialog";
import { useActionHandlers } from "./actionHandlers";
import { withSaleCustomer } from "../../domain/saleCustomer";
import { DialogView, type Product, type SaleDialog } from "./SaleDialogs";
import { Announcements, SaleActionBar, SaleItems, SaleTally } from "./SalePanels";
import { realDevices, type SaleDevices } from "./saleDevices";
import { isCashMenuDialog } from "./cashMenu";
import { useCashMenu, type CashMenu } from "./useCashMenu";
import type { SaleSession } from "./saleSession";

export type { SaleSession } from "./saleSession";
export type { SaleDevices } from "./saleDevices";
export type { SaleDialog } from "./SaleDialogs";

export interface SaleScreenOwnProps {
  /** Keyboard-wedge configuration; the default (suffix Enter) when absent. */
  scanner?: WedgeConfig;
  devices?: Partial<SaleDevices>;
}

export const FEEDBACK_MS = 600;
/** The dialogs a camera code may reach; with any other open the code is dropped. */
const CAMERA_DIALOGS: readonly string[] = ["hardware", "preco"];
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

export function SaleScreen({
  db,
  session,
  onSync,
  onLogout,
  onCashClosed,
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

  const [dialog, setDialogState] = useState<SaleDialog | null>(null);
  const dialogRef = useRef<SaleDialog | null>(null);
  const [message, setMessage] = useState(session.keymapWarning ?? "");
  const [feedback, setFeedback] = useState<ToneName | null>(null);
  const [lastFeedback, setLastFeedback] = useState<ToneName | null>(null);
  const [favorites, setFavorites] = useState<Product[]>([]);
  const [customerBalance, setCustomerBalance] = useState<number | null>(null);
  const [priceCheckText, setPriceCheckText] = useState("");
  const [lastSale, setLastSale] = useState<LastSaleSummary | null>(null);
  /** What the hardware test shows: readings of this mount, newest first (the routing adds scanned ones). */
  const [hardwareReadings, setHardwareReadings] = useState<HardwareReading[]>([]);
  const [cameraOn, setCameraOn] = useState(false);
  const [coarsePointer] = useState(() => typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches);
  const zClosed = useRef(false);
  const cashMenuRef = useRef<CashMenu | null>(null);
  const lastCodeAt = useRef(-Infinity);
  const lastEmptyEnterAt = useRef(-Infinity);
  const codeField = useRef<HTMLInputElement>(null);
  const dialogBox = useRef<HTMLDivElement>(null);
  const feedbackTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);
  /**
   * The code fields a code being routed still has to empty: a reader's keys stay in the
   * field until the code's first change on screen (its line, a dialog, a message), so the
   * database is read before the screen is drawn again and both changes show in one frame.
   */
  const fieldsToEmpty = useRef<(() => void)[]>([]);
  const emptyCodeFields = useCallback(() => {
    for (const empty of fieldsToEmpty.current.splice(0)) empty();
  }, []);
  /**
   * Runs a change of the screen's state. The first one after a code empties its fields
   * and is drawn at once, in the same task: left to a later render, the browser would
   * draw the emptied field first and the code's line a whole frame after it.
   */
  const drawWithCodeGone = useCallback(<T,>(change: () => T): T => {
    if (fieldsToEmpty.current.length === 0) return change();
    return flushSync(() => {
      emptyCodeFields();
      return change();
    });
  }, [emptyCodeFields]);

  useEffect(() => {
    mounted.current = true;
    // The audio output is made now: made at the first tone, it held up the first scan's line.
    devicesRef.current.prepareTones();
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

  const openDialog = useCallback(
    (next: SaleDialog) =>
      drawWithCodeGone(() => {
        dialogRef.current = next;
        setDialogState(next);
      }),
    [drawWithCodeGone],
  );

  const closeDialog = useCallback(() => {
    drawWithCodeGone(() => {
      dialogRef.current = null;
      setDialogState(null);
    });
    focusCodeField();
  }, [drawWithCodeGone, focusCodeField]);

  const signalFeedback = useCallback(
    (tone: ToneName) =>
      drawWithCodeGone(() => {
        devicesRef.current.tone(tone);
        setFeedback(tone);
        setLastFeedback(tone);
        clearTimeout(feedbackTimer.current);
        feedbackTimer.current = setTimeout(() => setFeedback(null), FEEDBACK_MS);
      }),
    [drawWithCodeGone],
  );

  const say = useCallback(
    (text: string, tone?: ToneName) =>
      drawWithCodeGone(() => {
        setMessage(text);
        if (tone) signalFeedback(tone);
      }),
    [drawWithCodeGone, signalFeedback],
  );

  const { sale, saleRef, saving, commitSale, showSale } = useCurrentSale(db, say, mounted);
  /** The screen's printing operations (the cash menu's reprint and tests use them too). */
  const { printJob, printReceipt } = useSalePrinting(sessionRef, devicesRef, say, mounted);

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
        drawWithCodeGone(() => commitSale(next));
        return true;
      } catch (error) {
        if (!(error instanceof SaleError)) throw error;
        say(saleErrorText(error.code), "erro");
        return false;
      }
    },
    [commitSale, drawWithCodeGone, say, signalFeedback, saleRef],
  );

  const newSaleLocked = useCallback((): boolean => {
    const outdated = sessionRef.current.outdated;
    const current = saleRef.current;
    if (!outdated || (current !== null && activeLines(current).length > 0)) return false;
    say(lockMessage(outdated), "erro");
    return true;
  }, [say, saleRef]);

  // ------------------------------------------------------------ loading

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

  useCustomerDisplay(sale, saleRef, session.storeInfo?.name ?? "", lastSale);
  // The end of the last sale stays on screen and on the customer's side until the next
  // sale takes its first item; a sale held or cancelled later does not bring it back.
  const saleHasLines = (sale?.lines.length ?? 0) > 0;
  useEffect(() => {
    if (saleHasLines) setLastSale(null);
  }, [saleHasLines]);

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
      // The line, its message and its feedback are drawn together.
      const add = (message: string, semEstoque?: SemEstoque) =>
        drawWithCodeGone(() => {
          if (!updateSale((s) => addItem(s, semEstoque ? { ...item, semEstoque } : item))) return null;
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
    [db, drawWithCodeGone, openDialog, say, signalFeedback, updateSale, saleRef],
  );

  const addSerialItem = useCallback(
    (product: Pick<Product, "id" | "name" | "unit" | "priceCents">, serial: string): string | null => {
      const item: ItemInput = { productId: product.id, name: product.name, unit: product.unit, unitPriceCents: product.priceCents, quantity: 1, serial };
      return drawWithCodeGone(() => {
        if (!updateSale((s) => addItem(s, item))) return null;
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
    [addProduct, addSerialItem, checkStockThenAdd, db, newSaleLocked, openDialog, say, saleRef],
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
    async (scanned: ScannedCode, typed?: TypedCode): Promise<void> => {
      if (zClosed.current || saleRef.current === null) {
        if (typed) removeTypedCode(typed);
        // The sale in progress is still being read: a code now would start another one.
        if (!zClosed.current) signalFeedback("erro");
        return;
      }
      const route = routeCode(scanned.code, {
        zClosed: zClosed.current,
        dialog: dialogRef.current?.kind ?? null,
        operatorPresent: sessionRef.current.operator !== null,
        today: devicesRef.current.now(),
      });
      // A code that stays in its dialog (or goes into its input) leaves its field at once;
      // any other leaves it, and the code field is emptied, with its first change on screen.
      if (typed && keepsDialog(route)) removeTypedCode(typed);
      const field = codeField.current;
      const fieldText = field?.value ?? "";
      if (!keepsDialog(route)) {
        fieldsToEmpty.current.push(() => {
          if (typed && typed.field !== field) removeTypedCode(typed);
          // Keys typed after the code (the next one of a burst) stay.
          if (field) field.value = field.value.startsWith(fieldText) ? field.value.slice(fieldText.length) : "";
        });
      }
      try {
        if (!keepsDialog(route)) {
          if (dialogRef.current !== null) closeDialog();
        }
        switch (route.kind) {
          case "ignorar":
            return;
          case "leituraHardware":
            setHardwareReadings((readings) => [readerReading(scanned), ...readings]);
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
            openDialog({ kind: "troca", codigo: route.code });
            return;
          case "cupomAviso":
            say(route.message);
            return;
          case "vale":
            window.dispatchEvent(new CustomEvent("varu-vale", { detail: route.code }));
            return;
        }
        const quantity = field ? prefixQuantity(typed?.field === field ? textWithoutCode(typed) : fieldText) : null;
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
            if (!customer) {
              say(`Cartão ${route.value.toUpperCase()} não encontrado: sincronize o caixa`, "erro");
              return;
            }
            const answer = withSaleCustomer(saleRef.current!, { id: customer.id, name: customer.name, document: customer.document ?? null });
            if (!answer.ok) say(answer.motivo, "erro");
            else if (updateSale(() => answer.sale)) signalFeedback("sucesso");
            return;
          }
          case "comanda": {
            const numero = parseComandaNumber(route.value);
            if (numero === null) say(`Comanda ${route.value} inválida`, "erro");
            else if (sessionRef.current.operator === null) say(NO_OPERATOR_TEXT);
            else if ((saleRef.current?.payments ?? []).length > 0) say("Venda com pagamento lançado: finalize ou tire os pagamentos (F9)");
            else openDialog({ kind: "comanda", numero });
            return;
          }
          case "outro":
            say(route.message, "sucesso");
            break;
        }
      } catch (error) {
        say(errorText(error), "erro");
      } finally {
        emptyCodeFields();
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
    [closeDialog, db, emptyCodeFields, feedDialogInput, focusCodeField, lookUpPrice, registerCode, say, signalFeedback, updateSale, saleRef, openDialog],
  );
  const routeRef = useRef(routeScannedCode);
  routeRef.current = routeScannedCode;

  /** Text typed into the hardware test joins its readings. */
  const addTypedReading = useCallback((text: string) => setHardwareReadings((readings) => [typedReading(text), ...readings]), []);
  /** Turns the camera reader on or off (the cash menu's camera entry and the touch button). */
  const toggleCamera = useCallback(() => setCameraOn((on) => !on), []);
  /** A camera code is routed with no dialog open, or into the hardware test or the price check; else dropped. */
  const routeCameraCode = useCallback((code: string) => {
    const open: string | null = dialogRef.current?.kind ?? null;
    if (open !== null && !CAMERA_DIALOGS.includes(open)) return;
    void routeRef.current({ code, durationMs: 0, length: code.length });
  }, []);

  // ------------------------------------------------------------ actions

  /** Opens the cash menu. */
  const openMenu = useCallback(() => cashMenuRef.current?.open(), []);
  const saleActions = buildSaleActions({
    db,
    saleRef,
    sessionRef,
    codeField,
    say,
    setMessage,
    openDialog,
    focusCodeField,
    setPriceCheckText,
    printJob,
    openMenu,
  });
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
    [signalFeedback, saleRef],
  );

  const actionHandlers = useActionHandlers({
    db,
    sessionRef,
    devicesRef,
    saleRef,
    dialogRef,
    saving,
    updateSale,
    commitSale,
    say,
    openDialog,
    closeDialog,
    focusCodeField,
    addProduct,
    runAction: (action) => runActionNow(action),
  });

  /**
   * What the cash menu's entries use of the screen: the camera, the hardware test's
   * readings, the printing operations and the benefits offer. The menu's dialogs join
   * `SaleDialog`, and `openMenu` above opens it.
   */
  const cashMenuSupport: CashMenuSupport = {
    cameraOn,
    toggleCamera,
    hardwareReadings,
    addTypedReading,
    printJob,
    printReceipt,
    offerBenefits: actionHandlers.offerBenefits,
  };

  // ------------------------------------------------------------ cash menu

  const cashMenu = useCashMenu({
    db,
    sessionRef,
    devicesRef,
    saleRef,
    saving,
    zClosed,
    keymap: session.keymap ?? defaultKeymap,
    ...cashMenuSupport,
    updateSale,
    showSale,
    say,
    signalFeedback,
    openDialog,
    closeDialog,
    runAction: (action) => actionsRef.current[action]?.run(),
    onSync,
    onLogout,
    onCashClosed,
  });
  cashMenuRef.current = cashMenu;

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
    [closeDialog, commitSale, openDialog, saleRef],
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
    [commitSale, db, saleRef],
  );

  const removeSalePayment = useCallback(
    (paymentId: string) => {
      const current = saleRef.current;
      if (current !== null) commitSale(removePayment(current, paymentId));
    },
    [commitSale, saleRef],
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
        showNextSale: showSale,
        closeDialog,
        signalFeedback,
        setLastSale,
        say: (text, tone) => {
          if (mounted.current) say(text, tone);
        },
        requestNfce: (record, signal) => requestNfce(context, record, signal),
        nfceTimeoutMs: devicesRef.current.nfceTimeoutMs,
        issueContingency: async (record, alsoWrite) => {
          const nfce = await issueContingencyNfce(db, record, devicesRef.current.now().getTime(), alsoWrite);
          return nfce && { numero: nfce.numero, result: contingencyNfceResult(nfce) };
        },
        printReceipt: (record, options) => void printReceipt(record, options),
        openDrawer: () => void printJob(drawerPulseJob(), null),
        askPrint: (record, nfce) => {
          if (mounted.current) openDialog({ kind: "imprimir", record, nfce });
        },
      });
      return text;
    } finally {
      finishing.current = false;
    }
  }, [closeDialog, db, openDialog, printJob, printReceipt, saleRef, saving, say, showSale, signalFeedback]);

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
  }, [addProduct, keymap, runActionNow, say, signalFeedback, updateSale, saleRef]);

  // Enter under the not-found dialog, then the wedge: both on the document, in that order.
  useWedge(scanner ?? defaultWedgeConfig, { dialogRef, codeField, lastCodeAt, routeRef }, openDialog);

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
    [focusCodeField, registerCode, say, signalFeedback, saleRef],
  );

  // ------------------------------------------------------------ serial reader

  useSerialReader(session.serialScanner, devicesRef, routeRef, say);

  // ------------------------------------------------------------ print polls

  usePrintPolls(db, session, devices, devicesRef, say);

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
      <Announcements comunicados={session.comunicados ?? []} />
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
            {coarsePointer && (
              <button
                type="button"
                className="btn"
                tabIndex={-1}
                aria-pressed={cameraOn}
                onClick={() => {
                  toggleCamera();
                  focusCodeField();
                }}
              >
                Câmera
              </button>
            )}
          </form>
          {cameraOn && (
            <CameraReader
              onCode={routeCameraCode}
              onClose={() => {
                setCameraOn(false);
                focusCodeField();
              }}
            />
          )}
          <p id="sale-message" className="message" aria-live="polite" data-last-feedback={lastFeedback ?? undefined}>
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
          <SaleItems sale={sale} />
        </section>
        <SaleTally sale={sale} lastSale={lastSale} fidelidade={fidelidade} customerBalance={customerBalance} payKey={payKey} />
      </div>
      <SaleActionBar actions={saleActions} keymap={keymap} onRun={runActionNow} />
      {/* What the cash menu's dialogs use of the screen. */}
      <CashMenuContext.Provider value={cashMenuSupport}>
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
              void printReceipt(dialog.record, { openDrawer: false, successText: "Cupom impresso", nfce: dialog.nfce });
            }}
          />
        </div>
      )}
      {dialog && isCashMenuDialog(dialog) && <div ref={dialogBox}>{cashMenu.view(dialog)}</div>}
      {dialog && dialog.kind !== "pagamento" && dialog.kind !== "imprimir" && !isCashMenuDialog(dialog) && (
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
          <ActionDialogView dialog={dialog} db={db} sale={sale} session={session} keymap={keymap} handlers={actionHandlers} onClose={closeDialog} />
        </div>
      )}
      </CashMenuContext.Provider>
    </div>
  );
}
