// The payment screen under Testing Library with a scripted cloud and a TEF manager on
// temporary folders: what the charge routes' tests share.
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useState } from "react";
import { afterEach, beforeEach, vi } from "vitest";
import { carryCharges, SALE_ENDED, type ChargePeers } from "../../../checkout/charges";
import type { Statement } from "../../../data/localDb";
import { openTestDb, type NodeLocalDb } from "../../../data/testing/nodeLocalDb";
import { fileTefTransport } from "../../../devices/testing/fakeTefManager";
import { saleErrorText } from "../../../domain/messages";
import { addPayment, identifiedPayment, type Payment, readPaymentChecks, removePayment } from "../../../domain/payments";
import { SaleError, type Sale } from "../../../domain/sale";
import { makeLine, makeSale } from "../../../domain/testing/saleBuilders";
import type { PixCharge, PosCharge, PosChargeRequest } from "../../../records/cloudRecords";
import { ModalFrame } from "../../components/ModalFrame";
import type { PaymentPeers } from "../paymentPeers";
import { PaymentScreen } from "../PaymentScreen";
import type { PaymentSession } from "../paymentSession";

const NBSP = "\u00a0";
export const brl = (text: string) => `R$${NBSP}${text}`;
export const T0 = new Date(2026, 11, 17, 10, 0).getTime();
export const SALE_ID = "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b";
const owner: PaymentSession["operator"] = { id: "op1", name: "Ana", role: "dono" };
export const pixKey = { id: "k1", key: "loja@exemplo.com", merchantName: "Loja Teste", merchantCity: "Sao Paulo" };

/** The test's database and TEF folder, fresh for every test once `setUpRouteTests` ran. */
export let db: NodeLocalDb;
export let folder: string;

export function setUpRouteTests(): void {
  beforeEach(async () => {
    db = await openTestDb();
    folder = mkdtempSync(join(tmpdir(), "varu-tef-"));
  });
  afterEach(() => {
    cleanup();
    db.close();
    rmSync(folder, { recursive: true, force: true });
  });
}

let serial = 0;

/** A cloud whose charges answer as each test scripts them. */
export function fakeCloud() {
  const run = ++serial;
  const calls: string[] = [];
  const cloud = {
    calls,
    pix: null as PixCharge | null,
    pixAnswers: [] as Array<Partial<PixCharge>>,
    pixFails: false,
    pos: null as PosCharge | null,
    posRequests: [] as PosChargeRequest[],
    posAnswers: [] as Array<Partial<PosCharge>>,
    posFails: false,
    cancelAccepted: true,
    linkReceived: false,
  };
  const peers: Partial<PaymentPeers> = {
    pollMs: 20,
    async createPixCharge({ saleId, amountCents }) {
      calls.push(`pix ${saleId} ${amountCents}`);
      if (cloud.pixFails) throw new Error("offline");
      cloud.pix = { id: `pix_${run}`, status: "aguardando", brCode: "00020101021226", amountCents, provider: "gw", e2eId: null };
      return { ...cloud.pix };
    },
    async getPixCharge(id) {
      const next = cloud.pixAnswers.shift();
      if (next) Object.assign(cloud.pix!, next);
      return { ...cloud.pix!, id };
    },
    async cancelPixCharge(id) {
      calls.push(`cancel ${id}`);
      if (cloud.pix!.status === "aguardando") cloud.pix!.status = "cancelada";
    },
    async createPosCharge(request) {
      cloud.posRequests.push(request);
      if (cloud.posFails) throw new Error("offline");
      cloud.pos = {
        id: `pos_${run}_${cloud.posRequests.length}`,
        status: "aguardando",
        method: request.method,
        amountCents: request.amountCents,
        chargedCents: request.amountCents,
        installments: request.installments,
        provider: "maq",
      };
      return { ...cloud.pos };
    },
    async getPosCharge() {
      const next = cloud.posAnswers.shift();
      if (next) Object.assign(cloud.pos!, next);
      return { ...cloud.pos! };
    },
    async cancelPosCharge() {
      calls.push("cancel pos");
      if (!cloud.cancelAccepted) return { cancelled: false, charge: { ...cloud.pos! } };
      Object.assign(cloud.pos!, { status: "cancelada", reason: "cancelada no caixa" });
      return { cancelled: true, charge: { ...cloud.pos! } };
    },
    async createComprovanteLink({ saleId, paymentId }) {
      calls.push(`link ${saleId} ${paymentId}`);
      return { id: `cmp_${run}`, url: `http://cloud.test/comprovante/cmp_${run}`, expiresAt: T0 + 600000 };
    },
    async getComprovanteLink() {
      return { received: cloud.linkReceived, expiresAt: T0 + 600000 };
    },
    openTef: () => fileTefTransport({ reqDir: join(folder, "req"), respDir: join(folder, "resp") }),
    tefIdentificacao: () => 4200 + run,
  };
  return { cloud, peers };
}

/** `addFails`: adding the next payment to the sale throws it (a write that failed), once. */
export function show(
  session: Partial<PaymentSession>,
  peers: Partial<PaymentPeers>,
  sale: Sale = makeSale([makeLine({ unitPriceCents: 1000 })], { id: SALE_ID }),
  options: { addFails?: Error } = {},
) {
  const added: Payment[] = [];
  const closed = vi.fn();
  let current = sale;
  let ids = 0;
  let addFails = options.addFails;
  const onAdd = async (payment: Payment, alsoWrite: Statement[] = []) => {
    if (addFails) {
      const error = addFails;
      addFails = undefined;
      throw error;
    }
    const checks = await readPaymentChecks(db, current, payment, T0);
    try {
      current = addPayment(
        current,
        identifiedPayment(payment, () => `pay-${added.length + 1}`),
        checks,
      );
      added.push(payment);
      await db.batch(alsoWrite);
      setters.forEach((set) => set(current));
      return null;
    } catch (error) {
      if (error instanceof SaleError) return saleErrorText(error.code);
      throw error;
    }
  };
  const setters: Array<(sale: Sale) => void> = [];
  const finish = vi.fn(async () => null as string | null);
  function Harness() {
    const [shown, setShown] = useState(current);
    setters[0] = setShown;
    return (
      <ModalFrame title="Pagamento" onClose={closed}>
        <PaymentScreen
          db={db}
          session={{ operator: owner, ...session }}
          sale={shown}
          onAdd={onAdd}
          onRemove={(id) => {
            current = removePayment(current, id);
            setShown(current);
          }}
          onFinish={finish}
          onClose={closed}
          newId={() => `id-${++ids}`}
          now={() => T0}
          peers={peers}
        />
      </ModalFrame>
    );
  }
  const rendered = render(<Harness />);
  /** One pass of the sale screen over the charges on the books, this sale taking their payments. */
  const carry = () =>
    carryCharges({
      db,
      peers: peers as ChargePeers,
      holder: { addToSale: (saleId, payment, alsoWrite) => (saleId === current.id ? onAdd(payment, alsoWrite) : Promise.resolve(SALE_ENDED)) },
      now: () => T0,
    });
  return { added, closed, finish, onAdd, carry, rendered, user: userEvent.setup(), sale: () => current };
}

export const view = () => document.querySelector(".payment-screen")?.getAttribute("data-view");
export const alertText = () => screen.queryByRole("alert")?.textContent ?? null;
