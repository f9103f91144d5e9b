// The sale screen's panels: the announcements, the item list, the tally and the action bar.
import { memo } from "react";
import type { SaleLine } from "../../domain/sale";
import { keyLabel, type ShortcutMap } from "../../domain/keymap";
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
import type { LastSaleSummary } from "../payment/finishSale";
import type { SaleAction } from "./saleActions";

export function Announcements({ comunicados }: { comunicados: ReadonlyArray<{ kind: string; title: string; body?: string }> }) {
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
}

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

/** The item list; drawn again only when the sale changes. */
export const SaleItems = memo(function SaleItems({ sale }: { sale: Sale }) {
  const lines = sale.lines ?? [];
  return (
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
  const lastLine: SaleLine | undefined = lines[lines.length - 1];
  const fee = saleServiceFeeCents(sale);
  const discounts = totalDiscountCents(sale);
  const customer = sale.customer;
  return (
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
  );
}

export function SaleActionBar({ actions, keymap, onRun }: { actions: Record<string, SaleAction>; keymap: ShortcutMap; onRun: (action: string) => void }) {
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
}

function Row({ label, value, off = false }: { label: string; value: string; off?: boolean }) {
  return (
    <p className="subtotal">
      {label + " "}
      <strong className={off ? "danger" : undefined}>{value}</strong>
    </p>
  );
}
