// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { kvPut } from "../../data/kv";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { defaultTefSettings } from "../../devices/tef";
import { fileTefTransport, startFakeManager, type FakeManager, type ManagerOptions } from "../../devices/testing/fakeTefManager";
import { saleErrorText } from "../../domain/messages";
import { addPayment, readPaymentChecks, removePayment, type Payment } from "../../domain/payments";
import { SaleError, type Sale } from "../../domain/sale";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import type { PixCharge, PosCharge, PosChargeRequest } from "../../sync/cloudRecords";
import { ModalFrame } from "../components/ModalFrame";
import { readOrphanCharges } from "../../payments/orphanCharges";
import { readPendingTef } from "../../payments/tefConfirmations";
import { PaymentScreen, type PaymentPeers, type PaymentSession } from "./PaymentScreen";

const NBSP = "\u00a0";
const brl = (text: string) => `R$${NBSP}${text}`;
const T0 = new Date(2026, 11, 17, 10, 0).getTime();
const SALE_ID = "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b";
const owner: PaymentSession["operator"] = { id: "op1", name: "Ana", role: "dono" };
const pixKey = { id: "k1", key: "loja@exemplo.com", merchantName: "Loja Teste", merchantCity: "Sao Paulo" };

let db: NodeLocalDb;
let folder: string;
beforeEach(async () => {
  db = await openTestDb();
  folder = mkdtempSync(join(tmpdir(), "varu-tef-"));
});
afterEach(() => {
  cleanup();
  db.close();
  rmSync(folder, { recursive: true, force: true });
});

// Charges are claimed for the whole program run: every test's charges get ids of their own.
let serial = 0;

/** A cloud whose charges answer as each test scripts them. */
function fakeCloud() {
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
      cloud.pos = { id: `pos_${run}_${cloud.posRequests.length}`, status: "aguardando", method: request.method, amountCents: request.amountCents, chargedCents: request.amountCents, installments: request.installments, provider: "maq" };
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

function show(session: Partial<PaymentSession>, peers: Partial<PaymentPeers>, sale: Sale = makeSale([makeLine({ unitPriceCents: 1000 })], { id: SALE_ID })) {
  const added: Payment[] = [];
  const closed = vi.fn();
  let current = sale;
  let ids = 0;
  const onAdd = async (payment: Payment) => {
    const checks = await readPaymentChecks(db, current, payment, T0);
    try {
      current = addPayment(current, payment, checks);
      added.push(payment);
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
  return { added, closed, finish, onAdd, rendered, user: userEvent.setup(), sale: () => current };
}

const view = () => document.querySelector(".payment-screen")?.getAttribute("data-view");
const alertText = () => screen.queryByRole("alert")?.textContent ?? null;

describe("PIX gateway", () => {
  it("creates the charge, shows its QR and adds the PIX once when it is paid", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.pixAnswers = [{}, { status: "paga", e2eId: "E123" }, { status: "paga", e2eId: "E123" }];
    const { added, user } = show({ pixGateway: {}, pixKey }, peers);
    await user.keyboard("2{Enter}");
    expect(view()).toBe("pixgw");
    await screen.findByRole("img", { name: `QR Code PIX de ${brl("10,00")}` });
    await waitFor(() => expect(added).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(added).toEqual([
      { method: "pix", amountCents: 1000, pix: { keyId: "gateway", key: "gw", txid: cloud.pix!.id, brCode: "00020101021226", status: "confirmado", confirmedBy: "op1", chargeId: cloud.pix!.id, e2eId: "E123" } },
    ]);
    expect(view()).toBe("formas");
  });

  it.each([
    [{ pixKey }, "PIX integrado indisponível: usando o PIX manual", "pixqr"],
    [{}, "PIX integrado indisponível e sem chave PIX manual", "formas"],
  ])("falls back when the gateway fails (%j)", async (session, text, next) => {
    const { cloud, peers } = fakeCloud();
    cloud.pixFails = true;
    const { user } = show({ pixGateway: {}, ...session }, peers);
    await user.keyboard("2{Enter}");
    await waitFor(() => expect(alertText()).toBe(text));
    expect(view()).toBe(next);
  });

  it("shows a charge without a code as a message instead of a QR", async () => {
    const { cloud, peers } = fakeCloud();
    const create = peers.createPixCharge!;
    peers.createPixCharge = async (charge) => {
      await create(charge);
      cloud.pix!.brCode = "";
      return { ...cloud.pix! };
    };
    cloud.pixAnswers = Array(100).fill({});
    const { user } = show({ pixGateway: {} }, peers);
    await user.keyboard("2{Enter}");
    await waitFor(() => expect(alertText()).toBe("A cobrança PIX veio sem código: Esc cancela e tente de novo"));
    expect(screen.queryByRole("img")).toBeNull();
  });

  it("asks before cancelling a waiting charge, and adds it when the cancel finds it paid", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.pixAnswers = Array(1000).fill({});
    const { added, closed, user } = show({ pixGateway: {} }, peers);
    await user.keyboard("2{Enter}");
    await screen.findByRole("img");
    await user.keyboard("{Escape}");
    expect(screen.getByText("O cliente pode estar pagando agora. Cancelar a cobrança PIX?")).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByText(/Cancelar a cobrança PIX/)).toBeNull();
    expect(closed).not.toHaveBeenCalled();
    // Paid on the customer's phone just before the cancel reaches the cloud: the PIX goes in.
    peers.cancelPixCharge = async () => {
      cloud.pix!.status = "paga";
      cloud.pixAnswers = [];
    };
    await user.keyboard("{Escape}");
    await user.click(screen.getByText("Cancelar a cobrança e fechar"));
    await waitFor(() => expect(added).toHaveLength(1));
    expect(closed).not.toHaveBeenCalled();
  });

  it("cancels a waiting charge when asked and closes", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.pixAnswers = Array(1000).fill({});
    const { closed, user } = show({ pixGateway: {} }, peers);
    await user.keyboard("2{Enter}");
    await screen.findByRole("img");
    await user.keyboard("{Escape}");
    await user.click(screen.getByText("Cancelar a cobrança e fechar"));
    await waitFor(() => expect(closed).toHaveBeenCalledTimes(1));
    expect(cloud.calls).toContain(`cancel ${cloud.pix!.id}`);
  });

  it("keeps following a charge after the dialog closed and adds it to its sale, still open, when it is paid", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.pixAnswers = Array(1000).fill({});
    const { added, rendered, user, sale } = show({ pixGateway: {} }, peers);
    await kvPut(db, "current_sale", JSON.stringify(sale()));
    await user.keyboard("2{Enter}");
    await screen.findByRole("img");
    rendered.unmount();
    cloud.pixAnswers = [{ status: "paga", e2eId: "E9" }];
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0].pix).toMatchObject({ chargeId: cloud.pix!.id, e2eId: "E9" });
  });
});

describe("card terminal in the cloud", () => {
  it("charges credit in 3 instalments and records the interest the terminal added", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.posAnswers = [{ status: "aprovada", chargedCents: 1090, brand: "MASTERCARD", nsu: "77", authorization: "A9" }];
    const { added, user } = show({ pos: { deviceName: "Maq 1" }, installments: { maxParcelas: 3, semJuros: 1, jurosMesPct: 3 } as PaymentSession["installments"] }, peers);
    await user.keyboard("4{Enter}3");
    expect(view()).toBe("pos");
    await waitFor(() => expect(added).toHaveLength(1));
    expect(cloud.posRequests[0]).toMatchObject({ requestKey: "id-2", saleId: SALE_ID, method: "credito", amountCents: 1000, installments: 3 });
    expect(added[0]).toMatchObject({ method: "credito", amountCents: 1000, card: { brand: "Mastercard", nsu: "77", authorization: "A9", pos: { chargeId: cloud.pos!.id, provider: "maq" }, installments: 3, interestCents: 90 } });
  });

  it("goes back to the method list with the refusal and a new request key", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.posAnswers = [{ status: "recusada", reason: "saldo insuficiente" }];
    const { added, user } = show({ pos: {} }, peers);
    await user.keyboard("3{Enter}");
    await waitFor(() => expect(alertText()).toBe("Cartão recusado: saldo insuficiente"));
    expect(view()).toBe("formas");
    expect(added).toEqual([]);
    await user.keyboard("3{Enter}");
    await waitFor(() => expect(cloud.posRequests).toHaveLength(2));
    expect(cloud.posRequests[1].requestKey).not.toBe(cloud.posRequests[0].requestKey);
  });

  it("keeps Escape: a cancel the terminal refuses leaves the charge waiting; an accepted one ends it", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.posAnswers = Array(1000).fill({});
    cloud.cancelAccepted = false;
    const { closed, user } = show({ pos: {} }, peers);
    await user.keyboard("3{Enter}");
    await screen.findByText("Aguardando o cliente na maquininha…");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(alertText()).toBe("A maquininha já está processando o cartão: aguarde o resultado"));
    expect(view()).toBe("pos");
    cloud.cancelAccepted = true;
    await user.keyboard("{Escape}");
    await waitFor(() => expect(alertText()).toBe("Cobrança cancelada: cancelada no caixa"));
    expect(view()).toBe("formas");
    expect(closed).not.toHaveBeenCalled();
  });

  it("falls to the brand list when the terminal cannot be reached", async () => {
    const { cloud, peers } = fakeCloud();
    cloud.posFails = true;
    const { user } = show({ pos: {} }, peers);
    await user.keyboard("3{Enter}");
    await waitFor(() => expect(alertText()).toBe("Maquininha integrada indisponível: passe na maquininha e escolha a bandeira"));
    expect(view()).toBe("bandeira");
  });
});

describe("TEF Dial", () => {
  let manager: FakeManager | null = null;
  afterEach(async () => {
    await manager?.stop();
    manager = null;
  });
  const folders = () => ({ reqDir: join(folder, "req"), respDir: join(folder, "resp") });
  const tef = () => ({ ...defaultTefSettings, enabled: true, ...folders(), timeoutMs: 30000 });
  const start = (options: ManagerOptions) => (manager = startFakeManager(folders(), options));
  const kinds = () => manager!.taken.map((fields) => fields["000-000"]);

  it("adds the approved card and confirms it only once the sale is recorded", async () => {
    start({ mode: "atomico", messages: ["INSIRA O CARTAO"] });
    const { cloud, peers } = fakeCloud();
    const { added, finish, user, sale } = show({ tef: tef(), pos: {} }, peers);
    await user.keyboard("3{Enter}");
    expect(screen.getByText(/no PINPAD \(TEF\)/)).toBeTruthy();
    await screen.findByText("INSIRA O CARTAO");
    await waitFor(() => expect(added).toHaveLength(1), { timeout: 10000 });
    expect(added[0]).toMatchObject({ method: "debito", amountCents: 1000, card: { brand: "Visa", nsu: "000123", authorization: "A1B2C3", pos: { chargeId: expect.stringMatching(/^tef-42\d\d$/), provider: "tef:REDE" }, comprovante: ["  VIA CLIENTE  ", "VALOR: 12,34"] } });
    expect(cloud.posRequests).toEqual([]);
    // Kept in kv from the moment it was taken: a restart before the sale is recorded still settles it.
    expect((await readPendingTef(db)).map((p) => [p.saleId, p.paymentId])).toEqual([[SALE_ID, added[0].id]]);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(kinds()).toEqual(["CRT"]);
    finish.mockImplementation(async () => {
      db.raw.prepare("INSERT INTO sale_record (id, created_at, status, payload) VALUES (?, ?, 'finalizada', ?)").run(SALE_ID, T0, JSON.stringify(sale()));
      return null;
    });
    await user.keyboard("{Enter}");
    await waitFor(() => expect(kinds()).toEqual(["CRT", "CNF"]));
    await waitFor(async () => expect(await readPendingTef(db)).toEqual([]));
  });

  it("undoes the card and takes it off when the sale could not be recorded", async () => {
    start({ mode: "atomico" });
    const { peers } = fakeCloud();
    const { added, finish, user, sale } = show({ tef: tef() }, peers);
    await user.keyboard("3{Enter}");
    await waitFor(() => expect(added).toHaveLength(1), { timeout: 10000 });
    finish.mockResolvedValue("Caixa ou operador ausente");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(kinds()).toEqual(["CRT", "NCN"]));
    expect(sale().payments ?? []).toEqual([]);
    expect(alertText()).toBe("Caixa ou operador ausente");
  });

  it("answers a refusal on the method list, and a manager that is not running sends the card to the cloud terminal", async () => {
    start({ mode: "atomico", answer: [["009-000", "5"], ["030-000", "NEGADA"]] });
    const { cloud, peers } = fakeCloud();
    cloud.posAnswers = Array(1000).fill({});
    const { user } = show({ tef: tef(), pos: {} }, peers);
    await user.keyboard("3{Enter}");
    await waitFor(() => expect(alertText()).toBe("Cartão recusado: NEGADA"), { timeout: 10000 });
    expect(view()).toBe("formas");
    await manager!.stop();
    start({ mode: "parado" });
    await user.keyboard("3{Enter}");
    await waitFor(() => expect(alertText()).toBe("Gerenciador TEF não está ativo: abra o programa do TEF e tente de novo. Passe na maquininha e escolha a bandeira"), { timeout: 15000 });
    await waitFor(() => expect(cloud.posRequests).toHaveLength(1));
    expect(view()).toBe("pos");
    expect(screen.getByText(/na maquininha$/)).toBeTruthy();
  });
});

describe("PIX receipt by camera or phone", () => {
  it("goes back to the list when there is no camera, and takes the receipt sent from the phone", async () => {
    const { cloud, peers } = fakeCloud();
    const { added, user } = show({ pixKey, pixReceipt: { modo: "sempre", acimaCents: 0 } }, peers);
    await user.keyboard("2{Enter}{Enter}");
    expect(view()).toBe("pixcomp");
    await user.keyboard("2");
    await waitFor(() => expect(alertText()).toBe("Câmera indisponível: anexe o arquivo ou use o celular"));
    expect(view()).toBe("pixcomp");
    await user.keyboard("3");
    await screen.findByRole("img", { name: "QR para enviar o comprovante pelo celular" });
    expect(cloud.calls).toContain(`link ${SALE_ID} id-1`);
    cloud.linkReceived = true;
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]).toMatchObject({ id: "id-1", pix: { receipt: { source: "celular" } } });
  });
});

describe("PIX receipt file", () => {
  it.each([
    [5_000_000, "image/png", null],
    [5_000_001, "image/png", "Arquivo de até 5 MB"],
    [10, "text/plain", "Envie uma imagem (PNG, JPG, WebP) ou PDF"],
  ])("takes %i bytes of %s (%s)", async (size, type, refusal) => {
    const { peers } = fakeCloud();
    const { added } = show({ pixKey, pixReceipt: { modo: "sempre", acimaCents: 0 } }, peers);
    const user = userEvent.setup({ applyAccept: false });
    await user.keyboard("2{Enter}{Enter}");
    expect(view()).toBe("pixcomp");
    const file = new File([new Uint8Array(size)], "comprovante", { type });
    await act(async () => {
      await user.upload(screen.getByLabelText("Arquivo do comprovante"), file);
    });
    if (refusal) {
      await waitFor(() => expect(alertText()).toBe(refusal));
      expect(added).toEqual([]);
      return;
    }
    await waitFor(() => expect(added).toHaveLength(1), { timeout: 20000 });
    expect(added[0].pix).toMatchObject({ receipt: { source: "anexo" }, status: "pendente_conferencia" });
    const events = db.raw.prepare("SELECT payload FROM outbox WHERE type = 'pix.comprovante'").all() as Array<{ payload: string }>;
    expect(JSON.parse(events[0].payload)).toMatchObject({ saleId: SALE_ID, paymentId: added[0].id, source: "anexo", mime: "image/png" });
    expect(await readOrphanCharges(db)).toEqual([]);
  });
});
