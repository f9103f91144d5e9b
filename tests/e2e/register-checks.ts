// Page-side steps of the register's end-to-end run: the database as the page
// sees it, and the sale side of the customer display.
import { kvPut } from "../../web/data/kv";
import { openLocalDb } from "../../web/data/openLocalDb";
import type { Sale } from "../../web/records/sale";
import { onDisplayRequest, openCustomerDisplay, publishDisplay, saleDisplayState } from "../../web/screens/display/displayChannel";

async function registerRows(sql: string, params: (string | number | null)[] = []): Promise<unknown[]> {
  return (await openLocalDb()).select(sql, params);
}

async function putCurrentSale(sale: Sale): Promise<void> {
  await kvPut(await openLocalDb(), "current_sale", JSON.stringify(sale));
}

let stopAnswering = (): void => undefined;

/** Plays the sale screen's part: answers every display's request with this sale. */
async function answerDisplayWith(sale: Sale, loja: string): Promise<void> {
  stopAnswering();
  stopAnswering = onDisplayRequest(() => publishDisplay(saleDisplayState(sale, loja)));
}

function openDisplay(): Promise<boolean> {
  return openCustomerDisplay();
}

export const registerChecks = { registerRows, putCurrentSale, answerDisplayWith, openDisplay };
