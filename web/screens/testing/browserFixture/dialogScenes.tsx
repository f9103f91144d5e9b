// Every register dialog in its modal frame, for the keyboard and look tests. The
// database is the test's own SQLite file, reached through the binding
// window.__sql that the test exposes before the page loads. Confirming
// callbacks log their call on window.__registro and answer after a pause, so a
// test can press Enter again while the first confirmation is still in flight.
import { useRef, useState, type JSX } from "react";
import { createLocalDb, type BoundStatement, type LocalDb, type Row, type SqlValue } from "../../../data/localDb";
import { type CustomerBenefit } from "../../../records/customerBenefit";
import type { HeldSale } from "../../../domain/heldSales";
import type { Operator } from "../../../records/operators";
import { AuthorizationDialog } from "../../AuthorizationDialog";
import { BenefitsPicker } from "../../BenefitsPicker";
import { CashMovementDialog, cashMovementDialogTitle } from "../../CashMovementDialog";
import { CustomerDialog, CUSTOMER_DIALOG_TITLE } from "../../CustomerDialog";
import { DiscountDialog } from "../../DiscountDialog";
import { DiscountRecheckDialog } from "../../DiscountRecheckDialog";
import { HoldDialog, holdDialogTitle } from "../../HoldDialog";
import { ImeiDialog } from "../../ImeiDialog";
import { NoStockDialog } from "../../NoStockDialog";
import { UnknownCodeDialog } from "../../UnknownCodeDialog";
import { CashTender } from "../../components/CashTender";
import { ModalFrame } from "../../components/ModalFrame";
import { QrSvg } from "../../components/QrSvg";
import type { Sale } from "../../../domain/sale";

declare global {
  interface Window {
    __sql?: (kind: "execute" | "select" | "batch", sql: string, params: readonly SqlValue[], statements?: readonly BoundStatement[]) => Promise<Row[] | null>;
    /** Lets every confirmation still in flight answer. */
    __liberar: () => void;
  }
}

const log = (entry: string) => window.__registro.push(entry);

const waiting: (() => void)[] = [];
window.__liberar = () => waiting.splice(0).forEach((answer) => answer());

/** Logs the call and answers null once the test lets it: the write of a real screen, in flight until then. */
function slowly(entry: string) {
  return (): Promise<null> => {
    log(entry);
    return new Promise((resolve) => waiting.push(() => resolve(null)));
  };
}

function pageDb(): LocalDb {
  return createLocalDb({
    execute: async (sql, params) => window.__sql?.("execute", sql, params),
    select: async (sql, params) => (await window.__sql?.("select", sql, params)) ?? [],
    batch: async (statements) => {
      await window.__sql?.("batch", "", [], statements);
    },
  });
}

const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
const gabi: Operator = { id: "g1", name: "Gabi", role: "gerente" };

const sale: Sale = {
  id: "s1",
  lines: [
    { lineId: "l1", productId: "p1", name: "Arroz 5 kg", unit: "UN", unitPriceCents: 2590, quantity: 1, totalCents: 2590, fromScaleLabel: false },
    {
      lineId: "l2",
      productId: "p2",
      name: "Óleo 900 ml",
      unit: "UN",
      unitPriceCents: 799,
      quantity: 3,
      totalCents: 2397,
      fromScaleLabel: false,
      discount: { kind: "pct", value: 20, by: "op1" },
    },
  ],
  selected: "l2",
};

const benefits: CustomerBenefit[] = [
  { id: "b1", role: "indicador", tipo: "pct", valor: 1000, minCompraCents: 5000, tetoCents: 1500, acumulaPromocao: true, expiresAt: Date.UTC(2027, 0, 31) },
  {
    id: "FID-500",
    role: "fidelidade",
    tipo: "valor",
    valor: 4000,
    minCompraCents: 0,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: Number.MAX_SAFE_INTEGER,
    pontos: 500,
  },
];

function held(n: number): HeldSale[] {
  const names = [
    "Dona Maria",
    "Moço do boné",
    "Mesa 4",
    "Seu João",
    "Cliente da moto",
    "Ana (troca)",
    "Pedido do balcão",
    "Vizinha",
    "Entregador",
    "Senhora de azul",
    "Rapaz do celular",
    "Padaria",
  ];
  return Array.from({ length: n }, (_, i) => ({
    id: `h${i}`,
    label: names[i % names.length],
    sale,
    itens: 2 + (i % 3),
    totalCents: 1990 * (i + 1) + 7,
    heldAt: Date.now() - (i * 17 + 3) * 60_000,
    heldBy: "op1",
  }));
}

function Frame({ title, children }: { title: string; children: JSX.Element }) {
  return (
    <ModalFrame title={title} onClose={() => log("fechar")}>
      {children}
    </ModalFrame>
  );
}

function Tender() {
  const form = useRef<HTMLFormElement>(null);
  const [sent, setSent] = useState(0);
  return (
    <Frame title="Pagamento">
      <form
        ref={form}
        onSubmit={(event) => {
          event.preventDefault();
          log("confirmar");
          setSent(sent + 1);
        }}
      >
        <label>
          Dinheiro: valor recebido (R$) <input name="valor" className="money" defaultValue="37,00" />
        </label>
        <CashTender formRef={form} restanteCents={3700} />
      </form>
    </Frame>
  );
}

const db = pageDb();

/** The dialog scenes by name; each is a dialog in its frame. */
export const dialogScenes: Record<string, () => JSX.Element> = {
  "d-autorizacao": () => (
    <Frame title="Cancelar item">
      <AuthorizationDialog
        db={db}
        operator={gabi}
        reasons={["Bipado errado", "Cliente desistiu do item", "Preço divergente"]}
        summary={
          <p>
            Item: <strong>Arroz 5 kg</strong> · R$ 25,90
          </p>
        }
        confirmLabel="Cancela o item"
        onConfirm={slowly("confirmar")}
      />
    </Frame>
  ),
  "d-autorizacao-pin": () => (
    <Frame title="Cancelar item">
      <AuthorizationDialog
        db={db}
        operator={ana}
        reasons={["Bipado errado", "Cliente desistiu do item"]}
        summary={
          <p>
            Item: <strong>Arroz 5 kg</strong> · R$ 25,90
          </p>
        }
        confirmLabel="Cancela o item"
        onConfirm={slowly("confirmar")}
      />
    </Frame>
  ),
  "d-beneficios": () => (
    <Frame title="Benefícios do cliente">
      <BenefitsPicker customerName="Ana Cliente" benefits={benefits} balanceText="820 pontos" onUse={slowly("confirmar")} onSkip={() => log("pular")} />
    </Frame>
  ),
  "d-sangria": () => (
    <Frame title={cashMovementDialogTitle("sangria")}>
      <CashMovementDialog
        type="sangria"
        expectedCents={48250}
        reasons={["Retirada para o cofre", "Pagamento de fornecedor", "Depósito no banco"]}
        onConfirm={slowly("confirmar")}
      />
    </Frame>
  ),
  "d-suprimento": () => (
    <Frame title={cashMovementDialogTitle("suprimento")}>
      <CashMovementDialog
        type="suprimento"
        expectedCents={48250}
        reasons={["Reforço de troco", "Troco trazido pelo gerente"]}
        onConfirm={slowly("confirmar")}
      />
    </Frame>
  ),
  "d-cliente": () => (
    <Frame title={CUSTOMER_DIALOG_TITLE}>
      <CustomerDialog
        db={db}
        customer={null}
        operator={ana}
        canRegister={false}
        session={{ terminalId: "t1", crediario: { limiteInicialCents: 0 } } as never}
        onPick={slowly("confirmar")}
      />
    </Frame>
  ),
  "d-desconto": () => (
    <Frame title="Desconto">
      <DiscountDialog db={db} sale={sale} operator={ana} session={{ descontoMaxOperador: 5 }} onApply={slowly("confirmar")} />
    </Frame>
  ),
  "d-desconto-revisao": () => (
    <Frame title="Desconto acima do limite">
      <DiscountRecheckDialog
        db={db}
        sale={sale}
        targets={[{ kind: "item", lineId: "l2" }]}
        limit={5}
        onAuthorized={slowly("confirmar")}
        onRemove={slowly("tirar")}
      />
    </Frame>
  ),
  "d-espera": () => (
    <Frame title={holdDialogTitle}>
      <HoldDialog temItens guardadas={[]} onHold={slowly("confirmar")} onResume={slowly("retomar")} />
    </Frame>
  ),
  "d-espera-lista": () => (
    <Frame title={holdDialogTitle}>
      <HoldDialog temItens={false} guardadas={held(12)} onHold={slowly("guardar")} onResume={slowly("confirmar")} />
    </Frame>
  ),
  "d-imei": () => (
    <Frame title="IMEI do aparelho">
      <ImeiDialog db={db} product={{ id: "phone", name: "Celular X 128 GB" }} inSale={new Set()} onConfirm={slowly("confirmar")} />
    </Frame>
  ),
  "d-sem-estoque": () => (
    <Frame title="Produto sem estoque">
      <NoStockDialog db={db} productName="Arroz 5 kg" saldo={0} onConfirm={slowly("confirmar")} />
    </Frame>
  ),
  "d-codigo": () => (
    <Frame title="Produto não encontrado">
      <UnknownCodeDialog
        db={db}
        code="7891234567895"
        canRegister={false}
        escolherJa={false}
        onRegistered={() => log("cadastrado")}
        onManual={() => log("confirmar")}
      />
    </Frame>
  ),
  "d-codigo-cadastro": () => (
    <Frame title="Produto não encontrado">
      <UnknownCodeDialog db={db} code="7891234567895" canRegister escolherJa onRegistered={() => log("confirmar")} onManual={() => log("avulso")} />
    </Frame>
  ),
  "d-dinheiro": Tender,
  "d-qr": () => (
    <Frame title="PIX">
      <div className="pix">
        <QrSvg
          text={"00020126360014br.gov.bcb.pix0114+55119999999995204000053039865406123.455802BR5913LOJA EXEMPLO6009SAO PAULO62070503***6304ABCD"}
          label="QR do PIX"
        />
      </div>
    </Frame>
  ),
};
