// Node-side steps of the payment end-to-end runs, the finishing crash test and the
// finishing benchmark: the page script, a TCP printer on the loopback, the keyboard.
import { bundlePage } from "./pageBundle";
export { startPrinter, type Printer } from "./loopbackPrinter";
import type { WebDriver } from "selenium-webdriver";
import { waitFor, type Environment } from "./harness";
import type { PaymentPeersSetup, PaymentView } from "./page-payment";

export type { PaymentView };

let bundled: string | null = null;

/** Loads tests/e2e/page-payment.tsx into the page as `varuPayment`. */
export async function injectPayment(driver: WebDriver): Promise<void> {
  if (bundled === null) {
    bundled = await bundlePage("tests/e2e/page-payment.tsx");
  }
  await driver.executeScript(bundled);
}

/** Runs `varuPayment.<fn>(...args)` in the page; a rejection fails the step with its text. */
export async function callPayment(driver: WebDriver, fn: string, ...args: unknown[]): Promise<unknown> {
  const settled = (await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     globalThis.varuPayment[arguments[0]](...arguments[1]).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    fn,
    args,
  )) as { ok: boolean; value?: unknown; error?: string };
  if (!settled.ok) throw new Error(`varuPayment.${fn}: ${settled.error}`);
  return settled.value;
}


/** Mounts the sale screen once the page is ready and waits until it takes codes. */
export async function mountSale(driver: WebDriver, environment: Environment, setup: PaymentPeersSetup): Promise<void> {
  await injectPayment(driver);
  await callPayment(driver, "setup", setup);
  await callPayment(driver, "mount");
  await waitFor("the sale screen", async () => ((await callPayment(driver, "view")) as PaymentView).loaded || undefined, 60000);
  const [id] = environment.x("xdotool", "search", "--name", "^Varu PDV$").split("\n").filter((line) => line.trim() !== "");
  if (id) environment.x("xdotool", "windowactivate", "--sync", id);
  await waitFor("the code field focused", async () =>
    (await driver.executeScript("return document.activeElement && document.activeElement.id")) === "code" ? true : undefined,
  );
}
