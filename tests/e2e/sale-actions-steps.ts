// Node-side steps of the runs that drive the sale screen through
// tests/e2e/page-sale-actions.tsx: loading the page script and calling it.
import type { WebDriver } from "selenium-webdriver";
import { injectPage, pageCaller, viewWaiter } from "./pageScript";
import type { SaleView } from "./sale-steps";

/** Loads tests/e2e/page-sale-actions.tsx into the page as `varuSaleActions`. */
export async function injectSaleActions(driver: WebDriver): Promise<void> {
  await injectPage(driver, "tests/e2e/page-sale-actions.tsx");
}

/** Runs `varuSaleActions.<fn>(...args)` in the page; a rejection fails the step with its text. */
export const callSaleActions = pageCaller("varuSaleActions");

/** Waits until the sale screen's view passes `test`; a time-out names the screen as it last was. */
export function untilView(view: () => Promise<SaleView>, what: string, test: (v: SaleView) => boolean, ms?: number): Promise<SaleView> {
  return viewWaiter(view)(what, test, ms);
}
