// The returns dialog: find a finalised sale by its number or receipt QR, choose
// what comes back (ReturnItemsStep, valued by returnItems), give the reason
// (authorised when the operator may not), and choose how the customer gets the
// credit. Nothing is written before a destination is picked; the recording itself
// is the sale screen's `onDone`.
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { LocalDb } from "../data/localDb";
import { newId as defaultNewId } from "../data/ids";
import { formatBRL } from "../domain/money";
import type { Operator } from "../records/operators";
import {
  ReturnError,
  findSalesForReturn,
  freshVoucherCode,
  returnRefusal,
  returnedItemCount,
  voucherExpiry,
  type RemoteSalesLookup,
  type ReturnableSale,
  type SaleReturn,
} from "../domain/returns";
import { errorText } from "../shell/errorText";
import { AuthorizationDialog } from "./AuthorizationDialog";
import { DialogMessage } from "./components/DialogMessage";
import { ListMenu } from "./components/ListMenu";
import { frameFocusSelector } from "./components/ModalFrame";
import { activeLines, chosenItems, formatDateTime, remainingOf } from "./returnItems";
import { ReturnItemsStep } from "./ReturnItemsStep";
import { RETURN_EVENT } from "./scannedCodeEvents";

export const RETURNS_TITLE = "Troca / devolução";

export const RETURN_REASONS = ["Produto com defeito", "Tamanho, cor ou modelo errado", "Cliente desistiu", "Produto vencido ou estragado"] as const;

/** What the dialog reads of the session state. */
export interface ReturnsSession {
  readonly valeDias: number;
  /** The open cash session, or null. */
  readonly cash: { readonly id: string } | null;
  readonly terminalId: string | null;
  readonly storeId: string | null;
}

export interface ReturnsFlowProps {
  db: LocalDb;
  session: ReturnsSession;
  operator: Operator;
  /** Records the return (the sale screen's `completeReturn`): null when done, else the refusal text. */
  onDone: (ret: SaleReturn, returnable: ReturnableSale) => Promise<string | null>;
  /** A scanned code to search as soon as the dialog opens. */
  codigoInicial?: string | null;
  /** The cloud's lookup of sales made on other registers; none when the register cannot ask. */
  findRemoteSales?: RemoteSalesLookup;
  now?: () => number;
  newId?: (at?: number) => string;
  /** A voucher code not yet in the books. */
  newVoucherCode?: (db: LocalDb) => Promise<string>;
}

interface Reason {
  reason: string;
  by: string;
  /** The return's id, drawn once with the reason, so a repeated pick cannot record a second return. */
  id: string;
}

export function ReturnsFlow({
  db,
  session,
  operator,
  onDone,
  codigoInicial = null,
  findRemoteSales,
  now = Date.now,
  newId = defaultNewId,
  newVoucherCode = freshVoucherCode,
}: ReturnsFlowProps) {
  const [chosenSale, setChosenSale] = useState<ReturnableSale | null>(null);
  const [candidates, setCandidates] = useState<ReturnableSale[] | null>(null);
  const [searching, setSearching] = useState(false);
  const searchingRef = useRef(false);
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const [highlight, setHighlight] = useState(0);
  const [confirmed, setConfirmed] = useState(false);
  const [reason, setReason] = useState<Reason | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const recording = useRef(false);
  const mounted = useRef(true);
  const listRef = useRef<HTMLUListElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);

  function take(r: ReturnableSale) {
    const refusal = returnRefusal(r.sale);
    if (refusal) {
      setMessage(refusal);
      return;
    }
    setMessage(null);
    setChosenSale(r);
    setCandidates(null);
    setChosen({});
    setHighlight(
      Math.max(
        0,
        activeLines(r).findIndex((line) => remainingOf(r, line) > 0),
      ),
    );
    setConfirmed(false);
    setReason(null);
  }

  async function search(text: string) {
    if (searchingRef.current) return;
    searchingRef.current = true;
    setSearching(true);
    try {
      const found = await findSalesForReturn(db, text, findRemoteSales);
      if (!mounted.current) return;
      if (found.length === 1) take(found[0]);
      else {
        setMessage(null);
        setCandidates(found);
      }
    } catch (error) {
      if (!mounted.current) return;
      if (error instanceof ReturnError) setMessage(error.message);
      else throw error;
    } finally {
      searchingRef.current = false;
      if (mounted.current) setSearching(false);
    }
  }
  const searchRef = useRef(search);
  searchRef.current = search;

  useEffect(() => {
    mounted.current = true;
    if (codigoInicial) void searchRef.current(codigoInicial).catch(() => undefined);
    function onScan(event: Event) {
      const detail = (event as CustomEvent<unknown>).detail;
      if (typeof detail !== "string" || searchingRef.current) return;
      // A new receipt starts cleanly: nothing of the previous sale stays chosen.
      setChosenSale(null);
      setCandidates(null);
      setChosen({});
      setConfirmed(false);
      setReason(null);
      setHighlight(0);
      void searchRef.current(detail).catch(() => undefined);
    }
    window.addEventListener(RETURN_EVENT, onScan);
    return () => {
      mounted.current = false;
      window.removeEventListener(RETURN_EVENT, onScan);
    };
    // Only on opening: a later codigoInicial does not search again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const step =
    candidates !== null && chosenSale === null ? "candidatas" : chosenSale === null ? "numero" : !confirmed ? "itens" : reason === null ? "motivo" : "destino";
  // Each step takes the focus where its keys work: the field, the list box or the list.
  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    if (step === "itens") listRef.current?.focus();
    else if (!root.contains(document.activeElement)) root.querySelector<HTMLElement>(frameFocusSelector)?.focus();
  }, [step, chosenSale]);

  function onNumber(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("venda") as HTMLInputElement;
    void search(field.value).catch((error: unknown) => setMessage(errorText(error)));
  }

  // 1. Several sales with the number.
  if (candidates !== null && chosenSale === null) {
    return (
      <div className="returns-flow" ref={rootRef}>
        <p>Mais de uma venda com esse número. Qual é a do cliente?</p>
        <ListMenu
          label="Vendas com esse número"
          items={candidates.map((r, i) => ({
            id: String(i),
            label:
              formatDateTime(r.sale.completedAt) +
              " · " +
              formatBRL(r.sale.totalCents ?? 0) +
              " · " +
              activeLines(r).length +
              " item(ns)" +
              (r.remota ? " · outro caixa" : ""),
          }))}
          onSelect={(id) => take(candidates[Number(id)])}
        />
        <p className="hint">Setas escolhem · Enter abre · Esc fecha</p>
        <DialogMessage text={message} />
      </div>
    );
  }

  // 2. The number form.
  if (chosenSale === null) {
    return (
      <div className="returns-flow" ref={rootRef}>
        <form onSubmit={onNumber}>
          <label>
            Número da venda (no cupom: &quot;Venda 0199a3b4-c5d6&quot;) ou bipe o QR do cupom <input name="venda" maxLength={42} autoComplete="off" autoFocus />
          </label>
        </form>
        <p className="hint">{searching ? "Procurando nos outros caixas…" : "Enter procura · Esc fecha"}</p>
        <DialogMessage text={message} />
      </div>
    );
  }

  const r = chosenSale;
  const items = chosenItems(r, chosen);
  const credit = items.reduce((sum, item) => sum + item.valueCents, 0);

  // 3. The items.
  if (!confirmed) {
    return (
      <div className="returns-flow" ref={rootRef}>
        <ReturnItemsStep
          returnable={r}
          chosen={chosen}
          onChosen={setChosen}
          highlight={highlight}
          onHighlight={setHighlight}
          listRef={listRef}
          message={message}
          onMessage={setMessage}
          onConfirm={() => {
            setMessage(null);
            setConfirmed(true);
          }}
        />
      </div>
    );
  }

  // 4. The reason and who authorises it.
  if (reason === null) {
    return (
      <div className="returns-flow" ref={rootRef}>
        <AuthorizationDialog
          db={db}
          operator={operator}
          reasons={RETURN_REASONS}
          confirmLabel="Confirmar devolução"
          summary={`Devolução de ${returnedItemCount(items)} item(ns): ${formatBRL(credit)}`}
          onConfirm={(text, authoriser) => {
            setMessage(null);
            setReason({ reason: text, by: authoriser.id, id: newId(now()) });
            return null;
          }}
        />
      </div>
    );
  }

  // 5. The destination.
  async function pick(destino: "vale" | "dinheiro") {
    if (recording.current || reason === null) return;
    recording.current = true;
    try {
      const at = now();
      const voucher = destino === "vale" ? { code: await newVoucherCode(db), valueCents: credit, expiresAt: voucherExpiry(at, session.valeDias) } : null;
      const ret: SaleReturn = {
        id: reason.id,
        saleId: r.sale.id,
        items,
        totalCents: credit,
        destino,
        voucher,
        customerId: r.sale.customer?.id ?? null,
        reason: reason.reason,
        by: operator.id,
        authorizedBy: reason.by,
        at,
        cashSessionId: session.cash?.id ?? null,
        terminalId: session.terminalId,
        storeId: session.storeId,
      };
      const answer = await onDone(ret, r);
      if (mounted.current) setMessage(answer);
    } catch (error) {
      if (mounted.current) setMessage(error instanceof ReturnError ? error.message : errorText(error));
    } finally {
      recording.current = false;
    }
  }

  return (
    <div className="returns-flow" ref={rootRef}>
      <p>{`Crédito de ${formatBRL(credit)}: como o cliente recebe?`}</p>
      <ListMenu
        label="Destino da devolução"
        items={[
          { id: "vale", label: `Vale-troca (vale ${session.valeDias} dias)`, hint: "Enter" },
          { id: "dinheiro", label: "Devolver em dinheiro (sai da gaveta)", disabled: session.cash === null },
        ]}
        onSelect={(id) => void pick(id === "dinheiro" ? "dinheiro" : "vale")}
      />
      <DialogMessage text={message} />
    </div>
  );
}
