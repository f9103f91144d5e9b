// What the component tests of the sale screen share: a register's session, the
// screen mounted over a test database with the devices a test gives, the coffee
// product most of them sell, and the screen's code field and message.
import { act, render, screen } from "@testing-library/react";
import { vi } from "vitest";
import type { LocalDb } from "../../data/localDb";
import { productUpsertStatements } from "../../data/productStore";
import type { Operator } from "../../domain/operators";
import { SaleScreen, type SaleDevices, type SaleSession } from "../sale/SaleScreen";

export const CAFE_EAN = "7891234567895";

/** Stores "Café 500g" at R$ 18,90 under `CAFE_EAN`. */
export async function storeCafe(db: LocalDb): Promise<void> {
  await db.batch(
    productUpsertStatements({ id: "cafe", name: "Café 500g", priceCents: 1890, unit: "UN", active: true, updatedAt: 1, barcodes: [{ code: CAFE_EAN, quantity: 1 }] }),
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

/**
 * A reader's burst on the focused element: every character a keydown, then Enter,
 * stamped one millisecond apart as a reader types them, whatever the time the test's
 * process takes between two of them (on a loaded machine that can pass a reader's gap).
 */
export function readerBurst(code: string): void {
  const start = performance.now();
  act(() => {
    [...code, "Enter"].forEach((key, index) => {
      const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
      Object.defineProperty(event, "timeStamp", { value: start + index });
      (document.activeElement ?? document.body).dispatchEvent(event);
    });
  });
}
