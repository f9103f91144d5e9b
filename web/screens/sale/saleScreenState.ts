// The sale screen's state outside React, and the few operations every other part of
// it goes through: the sale in progress (read from kv, kept, written back in the order
// of its changes), the open dialog, the message and its tone, the feedback flash, the
// price check's text and the hardware test's readings. The screen subscribes to it
// (`subscribe`, `getState`) and draws what it holds.
// A code a reader typed stays in its field until the first of these operations shows
// its result, so the field empties in the same frame as the code's line or dialog.
import { customerById } from "../../data/customerStore";
import { newId } from "../../data/ids";
import { kvKeys, kvPutStatement } from "../../data/kv";
import type { LocalDb, Statement } from "../../data/localDb";
import type { ScannedCode } from "../../devices/wedge";
import type { ToneName } from "../../devices/tones";
import { recheckSaleBenefit } from "../../domain/benefits";
import { saleErrorText } from "../../domain/messages";
import { applyPromotions } from "../../domain/promotions";
import { activeLines, isDrawableSale, loadCurrentSale, saveCurrentSale, SALE_LIMIT_CODE, SaleError, type Sale } from "../../domain/sale";
import { errorText } from "../../shell/errorText";
import { readerReading, typedReading, type HardwareReading } from "../HardwareTestDialog";
import { codesInFlight } from "./codesInFlight";
import type { SaleDevices } from "./saleDevices";
import type { SaleDialog } from "./SaleDialogs";
import type { SaleSession } from "./saleSession";

const FEEDBACK_MS = 600;

/** Said when the sale in kv holds values its totals cannot be computed from. */
export const UNREADABLE_SALE_TEXT = "A venda salva tem valores fora do limite e não pode ser mostrada: cancele a venda para continuar";

export function lockMessage(outdated: { current: string; min: string }): string {
  return `Versão ${outdated.current} não é mais aceita (mínima ${outdated.min}): atualize o caixa`;
}

/**
 * What the screen draws of a sale: the sale itself, or, for a sale whose values
 * are out of range, the same sale without its lines, payments or discounts.
 */
function drawnSale(sale: Sale): Sale {
  return isDrawableSale(sale) ? sale : { id: sale.id, lines: [], selected: null };
}

/** What the screen draws; a new object on every change. */
export interface SaleScreenView {
  /**
   * The sale as drawn; null until it has been read from kv. A stored sale whose
   * values are out of range is drawn empty while it stays current: the screen opens,
   * every change of it is refused, and cancelling it records it.
   */
  sale: Sale | null;
  dialog: SaleDialog | null;
  /**
   * The message line and the tone it was said with: a message belongs to the action that
   * made it, so a later tone does not recolour it and the next action takes it away.
   */
  message: string;
  messageTone: ToneName | null;
  /** The tone flashing the screen now. */
  feedback: ToneName | null;
  priceCheckText: string;
  /** What the hardware test shows: readings of this mount, newest first. */
  hardwareReadings: readonly HardwareReading[];
}

export interface SaleScreenInput {
  db: LocalDb;
  session: SaleSession;
  devices: SaleDevices;
  /**
   * Runs a change and draws it before returning (the screen's `flushSync`): a code's
   * emptied field and its line are then drawn in one frame.
   */
  drawNow<T>(change: () => T): T;
}

export class SaleScreenState {
  readonly db: LocalDb;
  /** The code field and the box around the open dialog, as the screen mounts them. */
  readonly codeField: { current: HTMLInputElement | null } = { current: null };
  readonly dialogBox: { current: HTMLDivElement | null } = { current: null };
  /** Every code routed counts as on its way to the sale until its routing ends. */
  readonly codes = codesInFlight();
  /** Set once the Z closed the cash: codes are ignored. */
  zClosed = false;
  /** When the last code arrived, and when Enter was last pressed on the empty code field. */
  lastCodeAt = -Infinity;
  lastEmptyEnterAt = -Infinity;
  /** False once the screen is gone: late answers say nothing. */
  mounted = true;
  /** Settles when every change of the sale kept so far is in kv. */
  saving: Promise<void> = Promise.resolve();

  private currentSession: SaleSession;
  private currentDevices: SaleDevices;
  private readonly drawNow: SaleScreenInput["drawNow"];
  private view: SaleScreenView;
  private latestSale: Sale | null = null;
  private latestDialog: SaleDialog | null = null;
  private readonly listeners = new Set<() => void>();
  private feedbackTimer: ReturnType<typeof setTimeout> | undefined;
  /**
   * The code fields a code being routed still has to empty: a reader's keys stay in the
   * field until the code's first change on screen (its line, a dialog, a message), so the
   * database is read before the screen is drawn again and both changes show in one frame.
   */
  private readonly fieldsToEmpty: (() => void)[] = [];

  constructor({ db, session, devices, drawNow }: SaleScreenInput) {
    this.db = db;
    this.currentSession = session;
    this.currentDevices = devices;
    this.drawNow = drawNow;
    this.view = { sale: null, dialog: null, message: session.keymapWarning ?? "", messageTone: null, feedback: null, priceCheckText: "", hardwareReadings: [] };
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): SaleScreenView => this.view;

  private change(next: Partial<SaleScreenView>): void {
    this.view = { ...this.view, ...next };
    for (const listener of [...this.listeners]) listener();
  }

  get session(): SaleSession {
    return this.currentSession;
  }

  get devices(): SaleDevices {
    return this.currentDevices;
  }

  /** The screen's latest session and devices, handed in as its props change. */
  setSession(session: SaleSession): void {
    this.currentSession = session;
  }

  setDevices(devices: SaleDevices): void {
    this.currentDevices = devices;
  }

  /** The latest sale, ahead of the next draw; null until read from kv. */
  get sale(): Sale | null {
    return this.latestSale;
  }

  /** The open dialog, ahead of the next draw. */
  get dialog(): SaleDialog | null {
    return this.latestDialog;
  }

  /**
   * The screen is on: the tones' audio output is made (made at the first tone, it held up
   * the first scan's line) and the sale in progress is read from kv. Answers the stop.
   */
  start(): () => void {
    this.mounted = true;
    this.devices.prepareTones();
    let live = true;
    void loadCurrentSale(this.db, newId()).then(
      (loaded) => {
        if (!live || this.latestSale !== null) return;
        this.latestSale = loaded;
        this.change({ sale: drawnSale(loaded) });
        if (!isDrawableSale(loaded)) this.say(UNREADABLE_SALE_TEXT, "erro");
        // The sale resumed from kv is checked once, as after any change of its lines.
        void this.recheckBenefit();
      },
      (error: unknown) => {
        // The sale in progress stays in kv; nothing is replaced by a fresh one.
        if (live) this.say("A venda em andamento não abriu: " + errorText(error), "erro");
      },
    );
    return () => {
      live = false;
      this.mounted = false;
      clearTimeout(this.feedbackTimer);
    };
  }

  /** Registers what a code being routed leaves its fields with, at its first change on screen. */
  emptyFieldsWithChange(empty: () => void): void {
    this.fieldsToEmpty.push(empty);
  }

  readonly emptyCodeFields = (): void => {
    for (const empty of this.fieldsToEmpty.splice(0)) empty();
  };

  /**
   * Runs a change of the screen's state. The first one after a code empties its fields
   * and is drawn at once, in the same task: left to a later render, the browser would
   * draw the emptied field first and the code's line a whole frame after it.
   */
  drawWithCodeGone<T>(change: () => T): T {
    if (this.fieldsToEmpty.length === 0) return change();
    return this.drawNow(() => {
      this.emptyCodeFields();
      return change();
    });
  }

  /** Gives the focus back to the code field at the next frame, unless a dialog is open; without a page there is none. */
  readonly focusCodeField = (): void => {
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() => {
      const field = this.codeField.current;
      if (this.latestDialog === null && field && document.activeElement !== field) field.focus();
    });
  };

  readonly openDialog = (next: SaleDialog): void =>
    this.drawWithCodeGone(() => {
      this.latestDialog = next;
      this.change({ dialog: next });
    });

  readonly closeDialog = (): void => {
    this.drawWithCodeGone(() => {
      this.latestDialog = null;
      this.change({ dialog: null });
    });
    this.focusCodeField();
  };

  readonly setMessage = (text: string): void => this.change({ message: text, messageTone: null });

  /** Takes the last action's message away as the next action starts. */
  readonly clearMessage = (): void => this.setMessage("");

  readonly signalFeedback = (tone: ToneName): void =>
    this.drawWithCodeGone(() => {
      this.devices.tone(tone);
      this.change({ feedback: tone });
      clearTimeout(this.feedbackTimer);
      this.feedbackTimer = setTimeout(() => this.change({ feedback: null }), FEEDBACK_MS);
    });

  readonly say = (text: string, tone?: ToneName): void =>
    this.drawWithCodeGone(() => {
      this.change({ message: text, messageTone: tone ?? null });
      if (tone) this.signalFeedback(tone);
    });

  /** Says it unless the screen is gone. */
  readonly sayIfMounted = (text: string, tone?: ToneName): void => {
    if (this.mounted) this.say(text, tone);
  };

  readonly setPriceCheckText = (text: string): void => this.change({ priceCheckText: text });

  /** A code a reader read while the hardware test is open joins its readings. */
  readonly addScannedReading = (code: ScannedCode): void => this.change({ hardwareReadings: [readerReading(code), ...this.view.hardwareReadings] });

  /** Text typed into the hardware test. */
  readonly addTypedReading = (text: string): void => this.change({ hardwareReadings: [typedReading(text), ...this.view.hardwareReadings] });

  /**
   * Keeps the sale: at once for the handlers, on screen at the next draw, in kv in order of
   * the changes; `alsoWrite` joins the batch that stores it. Settles once stored.
   */
  readonly commitSale = (next: Sale, alsoWrite: Statement[] = []): Promise<void> => {
    this.latestSale = next;
    this.change({ sale: drawnSale(next) });
    const stored = this.saving.then(() =>
      alsoWrite.length > 0 ? this.db.batch([kvPutStatement(kvKeys.currentSale, JSON.stringify(next)), ...alsoWrite]) : saveCurrentSale(this.db, next),
    );
    this.saving = stored.catch((error: unknown) => this.sayIfMounted("A venda não foi gravada: " + errorText(error), "erro"));
    return this.saving;
  };

  /** Shows a sale already stored elsewhere (the next one after finishing), without writing it. */
  readonly showSale = (next: Sale): void => {
    this.latestSale = next;
    this.change({ sale: drawnSale(next) });
  };

  /**
   * Applies one change to the current sale and its promotions. Until the sale in
   * progress has been read from kv nothing changes: a fresh sale would replace it.
   */
  readonly updateSale = (change: (sale: Sale) => Sale): boolean => {
    const current = this.latestSale;
    if (current === null) {
      this.signalFeedback("erro");
      return false;
    }
    try {
      const next = applyPromotions(change(current), this.session.promotions ?? [], this.devices.now());
      // A change that leaves values the screen cannot total is refused: so is every
      // change of a stored sale that holds them, until it is cancelled.
      if (!isDrawableSale(next)) throw new SaleError(SALE_LIMIT_CODE);
      void this.drawWithCodeGone(() => this.commitSale(next));
      if (next.lines !== current.lines) void this.recheckBenefit();
      return true;
    } catch (error) {
      if (!(error instanceof SaleError)) throw error;
      this.say(saleErrorText(error.code), "erro");
      return false;
    }
  };

  /** With an outdated version only a sale already under way goes on: true (and said) when a new one may not start. */
  readonly newSaleLocked = (): boolean => {
    const outdated = this.session.outdated;
    const current = this.latestSale;
    if (!outdated || (current !== null && activeLines(current).length > 0)) return false;
    this.say(lockMessage(outdated), "erro");
    return true;
  };

  /**
   * Checks the sale's benefit or loyalty redemption again against its lines (the
   * customer's benefit read anew for its conditions), keeping the change and saying it.
   */
  private async recheckBenefit(): Promise<void> {
    const before = this.latestSale;
    if (!before || (before.beneficio == null && before.fidelidade?.resgate == null)) return;
    const customerId = before.customer?.id;
    const benefitId = before.beneficio?.id;
    const customer = benefitId && customerId ? await customerById(this.db, customerId).catch(() => null) : null;
    const current = this.latestSale;
    if (!current || current.id !== before.id || (current.beneficio?.id ?? null) !== (benefitId ?? null)) return;
    const benefit = customer?.benefits.find((b) => b.id === benefitId) ?? null;
    const checked = recheckSaleBenefit(current, benefit, this.session.fidelidade ?? null);
    if (checked.sale === current) return;
    void this.commitSale(checked.sale);
    if (checked.message && this.mounted) this.say(checked.message);
  }
}
