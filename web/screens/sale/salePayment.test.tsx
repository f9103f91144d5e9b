// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kvGet } from "../../data/kv";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { openCash } from "../../domain/cash";
import { formatBRL as brl } from "../../domain/money";
import type { Operator } from "../../records/operators";
import type { Sale } from "../../domain/sale";
import type { SaleSession } from "./SaleScreen";
import { CAFE_EAN, codeField, saleMessage, saleSession, showSaleScreen, storeCafe } from "../testing/saleScreenSetup";

const ana: Operator = { id: "op1", name: "Ana", role: "dono" };
const T0 = new Date(2026, 11, 17, 10, 0).getTime();

let db: NodeLocalDb;
let cashId: string;
beforeEach(async () => {
  db = await openTestDb();
  await storeCafe(db);
  cashId = (await openCash(db, { terminalId: "t1", storeId: "s1" }, ana, 0, T0)).id;
});
afterEach(() => {
  cleanup();
  db.close();
});

function show(fields: Partial<SaleSession> = {}) {
  const jobs: Uint8Array[] = [];
  const session = saleSession(ana, {
    cash: { id: cashId } as SaleSession["cash"],
    printer: { tipo: "rede", host: "127.0.0.1", porta: 9100, largura: 80 } as SaleSession["printer"],
    receipt: { impressao: "automatica" },
    ...fields,
  });
  showSaleScreen(db, session, {
    tone: () => undefined,
    now: () => new Date(T0 + 60_000),
    openScaleTransport: () => null,
    print: async (_printer, job) => void jobs.push(job),
  });
  return { jobs, user: userEvent.setup() };
}

async function typeCode(text: string) {
  const field = await codeField();
  fireEvent.change(field, { target: { value: text } });
  fireEvent.submit(field.form!);
}

const message = saleMessage;

describe("Sale screen with the payment screen", () => {
  it("refuses to pay an empty sale", async () => {
    const { user } = show();
    await screen.findByRole("textbox", { name: "Código" });
    await waitFor(async () => expect(await kvGet(db, "current_sale")).toBe(null));
    await user.keyboard("{F9}");
    await waitFor(() => expect(message()).toBe("Lance um item antes de pagar"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("pays in cash with change, records the sale with the next one current, shows the end of sale and prints the receipt with the drawer", async () => {
    const { jobs, user } = show();
    await typeCode(CAFE_EAN);
    await waitFor(() => expect(screen.getByTestId("total").textContent).toBe(brl(1890)));
    await user.keyboard("{F9}");
    await screen.findByRole("dialog");
    await user.keyboard("1");
    const field = document.querySelector<HTMLInputElement>('input[name="valor"]')!;
    // Set at once: keys typed this fast would read as a scanner's burst.
    fireEvent.change(field, { target: { value: "20,00" } });
    // Where the focus is when the amount's field leaves the page: a key typed then goes there.
    let focusWhenFieldGone: Element | null | undefined;
    const observer = new MutationObserver(() => {
      if (focusWhenFieldGone === undefined && !field.isConnected) focusWhenFieldGone = document.activeElement;
    });
    observer.observe(document.body, { childList: true, subtree: true });
    fireEvent.submit(field.form!);
    const finalizar = () => screen.getByRole("option", { name: /^Finalizar venda/ });
    await waitFor(() => expect(document.activeElement).toBe(finalizar()));
    observer.disconnect();
    expect(focusWhenFieldGone).toBe(finalizar());
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    const records = db.raw.prepare("SELECT id, payload FROM sale_record").all() as Array<{ id: string; payload: string }>;
    expect(records).toHaveLength(1);
    const record = JSON.parse(records[0].payload) as Sale;
    expect([record.totalCents, record.changeCents, record.cashSessionId]).toEqual([1890, 110, cashId]);
    const current = JSON.parse((await kvGet(db, "current_sale"))!) as Sale;
    expect(current.id).not.toBe(record.id);
    expect(current.lines).toEqual([]);
    expect(screen.getByText(/^Venda finalizada:/).textContent).toBe(`Venda finalizada: ${brl(1890)} · Troco ${brl(110)}`);
    await waitFor(() => expect(jobs).toHaveLength(1));
    // The receipt job carries the drawer pulse (ESC p) before any text.
    const head = Array.from(jobs[0].slice(0, 16)).join(",");
    expect(head).toContain("27,112");
  });
});
