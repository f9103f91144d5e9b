// What the component tests of the sale screen share: a register's session, the
// screen mounted over a test database with the devices a test gives, the coffee
// product most of them sell, and the screen's code field and message.
import { act, render, screen } from "@testing-library/react";
import { vi } from "vitest";
import type { LocalDb } from "../../data/localDb";
import { productUpsertStatements } from "../../data/productStore";
import type { Operator } from "../../records/operators";
import { SaleScreen, type SaleDevices, type SaleSession } from "../sale/SaleScreen";

export const CAFE_EAN = "7891234567895";

/** Stores "Café 500g" at R$ 18,90 under `CAFE_EAN`. */
export async function storeCafe(db: LocalDb): Promise<void> {
  await db.batch(
    productUpsertStatements({
      id: "cafe",
      name: "Café 500g",
      priceCents: 1890,
      unit: "UN",
      active: true,
      updatedAt: 1,
      barcodes: [{ code: CAFE_EAN, quantity: 1 }],
    }),
  );
}

/** A paired register "Caixa 1" of "Mercado Bom" with the operator in, cash "c1" open; `fields` change it. */
export function saleSession(operator: Operator | null, fields: Partial<SaleSession> = {}): SaleSession {
  return {
    paired: true,
    revoked: false,
    terminalId: "t1",
    terminalName: "Caixa 1",
    storeId: "s1",
    storeInfo: { name: "Mercado Bom" },
    operator,
    cash: { id: "c1" } as SaleSession["cash"],
    updateWindow: { inicio: "02:00", fim: "05:00" },
    brand: { color: null, logo: null, logoNoEscuro: false },
    ...fields,
  };
}

/** Mounts the sale screen; the root's callbacks are mocks, answered back with the props. */
export function showSaleScreen(db: LocalDb, session: SaleSession, devices: Partial<SaleDevices>, syncStatus = "Sincronizado") {
  const props = {
    db,
    session,
    onSync: vi.fn(),
    onLogout: vi.fn(),
    onCashClosed: vi.fn(),
    syncStatus,
    pendingUpdate: null,
    onBusyChange: vi.fn(),
    devices,
  };
  return { props, view: render(<SaleScreen {...props} />) };
}

/** The code field, once the sale in progress has been read. */
export async function codeField(): Promise<HTMLInputElement> {
  return (await screen.findByRole("textbox", { name: "Código" })) as HTMLInputElement;
}

/** The screen's message line. */
export const saleMessage = () => document.getElementById("sale-message")?.textContent ?? "";

/** One key of a burst: its name and its time stamp, in ms after the burst's start. */
export type StampedKey = [key: string, atMs: number];

/** Sets a text field's value as typing does, so React sees the change. */
function typeInto(field: HTMLInputElement | HTMLTextAreaElement, value: string): void {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(field, value);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/**
 * Keys sent to the focused element as the browser delivers them: each a keydown with the
 * given time stamp; when no handler cancels it, a character goes into the focused text
 * field and Enter submits the field's form. The stamps are what a test controls: those of
 * a loaded machine come late and in clumps, whatever the time the test's process takes.
 */
export function deliverKeys(keys: readonly StampedKey[]): void {
  const start = performance.now();
  act(() => {
    for (const [key, at] of keys) {
      const target = document.activeElement ?? document.body;
      const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
      Object.defineProperty(event, "timeStamp", { value: start + at });
      if (!target.dispatchEvent(event)) continue;
      if (!(target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) continue;
      if (key === "Enter") {
        if (target instanceof HTMLInputElement) target.form?.requestSubmit();
      } else if ([...key].length === 1) typeInto(target, target.value + key);
    }
  });
}

/** A reader's burst on the focused element: every character, then Enter, stamped one millisecond apart. */
export function readerBurst(code: string): void {
  deliverKeys([...code, "Enter"].map((key, index) => [key, index]));
}
