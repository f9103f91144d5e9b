// The sale screen's panels: the top bar, the announcements, the favourites, the item
// list, the tally and the action bar.
import { memo, useLayoutEffect, useRef } from "react";
import type { SaleLine } from "../../domain/sale";
import { favoriteKeyLabel, keyLabel, type ShortcutMap } from "../../domain/keymap";
import { loyaltyAmountText, type FidelidadeSettings } from "../../domain/loyalty";
import { actionBarLabels, actionBarOrder, announcementTitle, lineCaption } from "../../domain/messages";
import { formatBRL } from "../../domain/money";
import {
  activeLines,
  amountDueCents,
  formatQuantity,
  lineDiscountCents,
  lineNetCents,
  saleServiceFeeCents,
  saleTotalCents,
  totalDiscountCents,
  type Sale,
} from "../../domain/sale";
import { formatDocument } from "../../domain/validators";
import type { UpdateOffer } from "../../records/cloudRecords";
import { BrandMark } from "../BrandMark";
import { FavoritePhoto } from "../FavoritePhoto";
import type { LastSaleSummary } from "../../checkout/finishSale";
import { useLastItemId } from "./lastItem";
import type { SaleAction } from "./saleActions";
import type { Product } from "./SaleDialogs";
import type { SaleSession } from "./saleSession";

export interface SaleTopBarProps {
  session: SaleSession;
  pendingUpdate: UpdateOffer | null;
  syncStatus: string;
  onSync(): void;
}

/**
 * The brand, the operator, the register's notices and the sync status (a double click
 * synchronises); drawn again only when one of them changes, not with each line.
 */
export const SaleTopBar = memo(function SaleTopBar({ session, pendingUpdate, syncStatus, onSync }: SaleTopBarProps) {
  return (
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
  );
});

/** The favourite products as touch buttons, each with the key that adds it; not drawn again with each line. */
export const FavoritesBar = memo(function FavoritesBar({ favorites, onPick }: { favorites: readonly Product[]; onPick(product: Product): void }) {
  if (favorites.length === 0) return null;
  return (
    <div className="favorites" role="group" aria-label="Favoritos">
      {favorites.map((product, index) => (
        <button key={product.id + ":" + index} type="button" className="btn" tabIndex={-1} onClick={() => onPick(product)}>
          <kbd>{favoriteKeyLabel(index) ?? ""}</kbd>
          <FavoritePhoto name={product.name} url={product.imageUrl} />
          <span>{product.name}</span>
          <span>{formatBRL(product.priceCents)}</span>
        </button>
      ))}
    </div>
  );
});

export const Announcements = memo(function Announcements({ comunicados }: { comunicados: ReadonlyArray<{ kind: string; title: string; body?: string }> }) {
  if (comunicados.length === 0) return null;
  return (
    <section className="comunicados" aria-label="Comunicados da Kelmo">
      {comunicados.slice(0, 2).map((c, i) => (
        <p key={i} className="comunicado" data-kind={c.kind}>
          <strong>{announcementTitle(c.kind) + ": " + c.title}</strong> {c.body ?? ""}
        </p>
      ))}
    </section>
  );
});

/** One line of the item list; a line that did not change (a sale's lines are kept, not copied) is not drawn again. */
const SaleRow = memo(function SaleRow({ line, number, selected }: { line: SaleLine; number: number; selected: boolean }) {
  const off = lineDiscountCents(line);
  return (
    <tr aria-selected={selected} data-cancelled={line.cancelled ? "true" : undefined}>
      <td>{number}</td>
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
});

/**
 * The scroll position that shows a row whole under the list's sticky header, moving as
 * little as it can: `top` and `bottom` are the row's edges in the list's content, `view`
 * the list's visible height and `head` the header's.
 */
export function scrollToShow(row: { top: number; bottom: number }, list: { scrollTop: number; view: number; head: number }): number {
  if (row.top - list.head < list.scrollTop) return Math.max(0, row.top - list.head);
  if (row.bottom > list.scrollTop + list.view) return row.bottom - list.view;
  return list.scrollTop;
}

/**
 * The item list; drawn again only when the sale changes. It follows the sale: the
 * selected line (a new line is selected as it comes), else the last, is kept in view.
 */
export const SaleItems = memo(function SaleItems({ sale, onOverflow }: { sale: Sale; onOverflow?: (overflowing: boolean, lineCount: number) => void }) {
  const lines = sale.lines ?? [];
  const wrap = useRef<HTMLDivElement>(null);
  const selected = lines.findIndex((line) => line.lineId === sale.selected);
  const followed = selected === -1 ? lines.length - 1 : selected;
  useLayoutEffect(() => {
    const list = wrap.current;
    if (list) onOverflow?.(list.scrollHeight > list.clientHeight + 1, lines.length);
    const row = list?.querySelectorAll("tbody tr")[followed];
    if (!list || !row) return;
    const listTop = list.getBoundingClientRect().top - list.scrollTop;
    const box = row.getBoundingClientRect();
    list.scrollTop = scrollToShow(
      { top: box.top - listTop, bottom: box.bottom - listTop },
      { scrollTop: list.scrollTop, view: list.clientHeight, head: list.querySelector("thead")?.getBoundingClientRect().height ?? 0 },
    );
  }, [followed, lines.length, onOverflow]);
  return (
    <div className="items-wrap" ref={wrap}>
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
          {lines.map((line, index) => (
            <SaleRow key={line.lineId} line={line} number={index + 1} selected={line.lineId === sale.selected} />
          ))}
        </tbody>
      </table>
      {lines.length === 0 && (
        <p className="empty">
          Caixa livre. Bipe um produto ou digite o código e tecle <kbd>Enter</kbd>.
        </p>
      )}
    </div>
  );
});

/** The finished sale's total; with a service fee, the goods, the fee and what the customer paid. */
function paidText({ totalCents, serviceFeeCents = 0 }: LastSaleSummary): string {
  if (serviceFeeCents === 0) return formatBRL(totalCents);
  return formatBRL(totalCents) + " + Serviço " + formatBRL(serviceFeeCents) + " = " + formatBRL(totalCents + serviceFeeCents);
}

export interface SaleTallyProps {
  sale: Sale;
  lastSale: LastSaleSummary | null;
  fidelidade: FidelidadeSettings | null;
  customerBalance: number | null;
  payKey: string | undefined;
}

export function SaleTally({ sale, lastSale, fidelidade, customerBalance, payKey }: SaleTallyProps) {
  const lines = sale.lines ?? [];
  const live = activeLines(sale);
  const lastItem = useLastItemId(sale);
  const lastLine: SaleLine | undefined = lines.find((line) => line.lineId === lastItem);
  const fee = saleServiceFeeCents(sale);
  const discounts = totalDiscountCents(sale);
  const customer = sale.customer;
  // Until the next item the finished sale's change, the money to hand over, is the large
  // figure; the next sale's total (nothing yet) steps back.
  const settled = lastSale !== null && lines.length === 0;
  return (
    <aside className="tally" aria-label="Resumo da venda">
      <p className="tally-label">Último item</p>
      <p className="last-item">{lastLine ? lineCaption(lastLine) : ""}</p>
      {settled && (
        <div className="last-sale">
          <p>
            {"Venda finalizada: " + paidText(lastSale) + " · Troco "}
            <strong className="troco">{formatBRL(lastSale.changeCents)}</strong>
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
        {discounts > 0 && <Row label="Itens" value={formatBRL(live.reduce((sum, l) => sum + l.totalCents, 0)) + " · Descontos -" + formatBRL(discounts)} />}
      </div>
      <p className="tally-label">Total</p>
      <p className="total" data-testid="total" data-settled={settled || undefined}>
        {formatBRL(amountDueCents(sale))}
      </p>
      <p className="pay-hint">
        {payKey && <kbd>{keyLabel(payKey)}</kbd>}
        {" para pagar · " + live.length + " item(ns)"}
      </p>
    </aside>
  );
}

interface SaleActionBarProps {
  actions: Record<string, SaleAction>;
  keymap: ShortcutMap;
  onRun: (action: string) => void;
}

/** The bar shows which actions the sale offers, not what they do: the same ones need no drawing. */
function sameBar(before: SaleActionBarProps, after: SaleActionBarProps): boolean {
  return (
    before.keymap === after.keymap &&
    before.onRun === after.onRun &&
    actionBarOrder.every((action) => Boolean(before.actions[action]) === Boolean(after.actions[action]))
  );
}

/** The shortcut buttons; drawn again only when the actions offered, their keys or the runner change. */
export const SaleActionBar = memo(function SaleActionBar({ actions, keymap, onRun }: SaleActionBarProps) {
  return (
    <nav className="actionbar" aria-label="Atalhos">
      {actionBarOrder
        .filter((action) => actions[action])
        .map((action) => (
          <button key={action} type="button" tabIndex={-1} className={action === "pagamento" ? "pay" : undefined} onClick={() => onRun(action)}>
            <kbd>{keyLabel(keymap[action] ?? "")}</kbd>
            <span className="action-label">{actionBarLabels[action]}</span>
          </button>
        ))}
    </nav>
  );
}, sameBar);

function Row({ label, value, off = false }: { label: string; value: string; off?: boolean }) {
  return (
    <p className="subtotal">
      {label + " "}
      <strong className={off ? "danger" : undefined}>{value}</strong>
    </p>
  );
}
