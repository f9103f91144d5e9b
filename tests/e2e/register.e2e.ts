// The register comes alive in the real host against the development cloud: pairing,
// the first synchronisation, login, cash opening, a revocation during a sale, and the
// customer display window beside main.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, type WebDriver } from "selenium-webdriver";
import type { Sale, SaleLine } from "../../web/records/sale";
import { startDevCloudProcess, type DevCloudProcess } from "./devcloudProcess";
import { callShell, injectShell, openSession, preparePage, startEnvironment, waitFor, type Environment } from "./harness";

const ENTER = "\uE007";
const ESCAPE = "\uE00C";

interface Logged {
  method: string;
  path: string;
  body: unknown;
}

function line(index: number, cancelled = false): SaleLine {
  return {
    lineId: `l${index}`,
    productId: "p" + index,
    name: `Item ${index}`,
    unit: "UN",
    unitPriceCents: 100 * index,
    quantity: 1,
    totalCents: 100 * index,
    ...(cancelled ? { cancelled: { reason: "Desistência", by: "op-operador", authorizedBy: "", at: 1 } } : {}),
  };
}

const sale = (lines: SaleLine[]): Sale => ({ id: "venda-e2e", lines, selected: null }) as unknown as Sale;

describe("the register in the real host against the development cloud", { timeout: 150000 }, () => {
  let environment: Environment;
  let driver: WebDriver;
  let devCloud: DevCloudProcess | undefined;
  // The address the pairing form offers (the build's default).
  let defaultAddress = "";

  const control = async <T>(path: string, body?: unknown): Promise<T> => {
    const init = body === undefined ? undefined : { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) };
    return (await (await fetch(devCloud!.url + path, init)).json()) as T;
  };
  const text = async () => (await driver.executeScript("return document.body.innerText")) as string;
  const heading = async () => (await driver.executeScript("return document.querySelector('h1')?.textContent ?? ''")) as string;
  const showsHeading = (wanted: string, ms = 15000) =>
    waitFor(`the screen "${wanted}"`, async () => ((await heading()) === wanted ? true : undefined), ms).catch(async (error: Error) => {
      throw new Error(`${error.message}; the page shows: ${await text()}`);
    });
  const field = (label: string) => driver.findElement(By.css(`input[name="${label}"]`));
  // The sale screen's synchronisation line, else the first status line of the screen.
  const statusLine = async () =>
    (await driver.executeScript(
      "return (document.querySelector('.sync[role=status]') ?? document.querySelector('[role=status]'))?.textContent ?? ''",
    )) as string;
  const showsSale = () =>
    waitFor("the sale screen", async () => ((await driver.executeScript("return document.querySelector('#code') !== null")) ? true : undefined), 15000).catch(
      async (error: Error) => {
        throw new Error(`${error.message}; the page shows: ${await text()}`);
      },
    );
  /** Runs an entry of the cash menu, opened from the action bar's Menu button. */
  async function menuEntry(label: string) {
    await driver.executeScript(`[...document.querySelectorAll(".actionbar button")].find((b) => b.textContent.endsWith("Menu")).click()`);
    await waitFor(
      `the menu entry ${label}`,
      async () =>
        (await driver.executeScript(
          `const entry = [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent.startsWith(arguments[0]));
         if (entry) entry.click();
         return entry !== undefined;`,
          label,
        )) || undefined,
    ).catch(async (error: Error) => {
      throw new Error(`${error.message}; the page shows: ${await text()}`);
    });
  }
  async function page(fn: string, ...args: unknown[]): Promise<unknown> {
    const settled = await callShell(driver, fn, ...args);
    assert.equal(settled.ok, true, JSON.stringify(settled));
    return (settled as { value: unknown }).value;
  }
  const clickButton = (name: string) =>
    driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]).click()`, name);

  before(async () => {
    environment = await startEnvironment();
    devCloud = await startDevCloudProcess(environment.env, { products: 60 });
    driver = await openSession(environment);
    await preparePage(driver, environment);
  });

  after(async () => {
    await driver?.quit().catch(() => undefined);
    await devCloud?.stop();
    await environment?.stop();
  });

  it("starts unpaired on the pairing screen and sends nothing to the cloud", async () => {
    await showsHeading("Parear este caixa");
    defaultAddress = (await (await field("server")).getAttribute("value")) ?? "";
    assert.match(defaultAddress, /^https?:\/\/\S+$/);
    const { requests } = await control<{ requests: Logged[] }>("/__devcloud/requests");
    assert.deepEqual(requests, []);
  });

  it("pairs with the code, synchronises at once and shows the login screen", async () => {
    const { pairingCode } = await control<{ pairingCode: string }>("/__devcloud/state");
    const server = await field("server");
    await server.clear();
    await server.sendKeys(devCloud!.url);
    await (await field("code")).sendKeys(pairingCode, ENTER);
    await showsHeading("Entrar no caixa");
    assert.ok(!(await text()).includes(pairingCode), "the code is not on the screen after pairing");
    const { requests } = await control<{ requests: Logged[] }>("/__devcloud/requests");
    const calls = requests.filter((r) => r.method !== "OPTIONS").map((r) => `${r.method} ${r.path}`);
    assert.equal(calls[0], "POST /api/pdv/v1/pair");
    assert.ok(calls.includes("GET /api/pdv/v1/catalog"), calls.join(", "));
    // The PIN field has the focus.
    assert.equal(await driver.executeScript("return document.activeElement?.name"), "pin");
  });

  it("empties the field on a wrong PIN, and tells a role that may not open the cash", async () => {
    const pin = await driver.switchTo().activeElement();
    await pin.sendKeys("9999", ENTER);
    await waitFor("PIN inválido", async () => ((await text()).includes("PIN inválido") ? true : undefined));
    assert.equal(await (await field("pin")).getAttribute("value"), "");

    // Bia Rocha sells but may not open the cash session.
    await (await field("pin")).sendKeys("5913", ENTER);
    await showsHeading("Abrir caixa");
    assert.ok((await text()).includes("Operador: Bia Rocha"));
    await (await field("fundo")).sendKeys("100,00", ENTER);
    await waitFor("the refusal", async () => ((await text()).includes("Seu papel não abre caixa") ? true : undefined));
    await (await field("fundo")).sendKeys(ESCAPE);
    await showsHeading("Entrar no caixa");
  });

  it("opens the cash session with a float of 100,00 and sends its event", async () => {
    await (await field("pin")).sendKeys("3690", ENTER);
    await showsHeading("Abrir caixa");
    await (await field("fundo")).sendKeys("100,00", ENTER);
    await showsSale();
    await injectShell(driver, environment);
    const sessions = (await page("registerRows", "SELECT opened_by, opening_float_cents FROM cash_session")) as unknown[];
    assert.deepEqual(sessions, [{ opened_by: "op-operador", opening_float_cents: 10000 }]);

    await control("/__devcloud/control", { action: "clear-requests" });
    await menuEntry("Sincronizar agora");
    await waitFor("the cycle's status", async () => ((await statusLine()).startsWith("Sincronizado:") ? true : undefined));
    const { requests } = await control<{ requests: Logged[] }>("/__devcloud/requests");
    const pushed = requests
      .filter((r) => r.method === "POST" && r.path === "/api/pdv/v1/events")
      .flatMap((r) => (r.body as { events: { type: string; payload: { floatCents?: number } }[] }).events);
    const opened = pushed.find((e) => e.type === "cash.opened");
    assert.equal(opened?.payload.floatCents, 10000, JSON.stringify(pushed.map((e) => e.type)));
  });

  it("keeps the sale screen after a 401 while the sale has active lines, then says the register was disconnected", async () => {
    await page("putCurrentSale", sale([line(1)]));
    await control("/__devcloud/control", { action: "revoke" });
    await menuEntry("Sincronizar agora");
    await waitFor("the revoked status", async () => ((await statusLine()) === "Caixa revogado no painel: termine a venda em andamento" ? true : undefined));
    assert.equal(await driver.executeScript("return document.querySelector('#code') !== null"), true, "the sale screen stays");

    // The cycle that reported the revocation reloads the session after its status shows:
    // when that reload already reads the cancelled sale, it leaves the sale screen by
    // itself; otherwise the next cycle (the status line's double click) does.
    await page("putCurrentSale", sale([line(1, true)]));
    let asked = 0;
    await waitFor(
      'the screen "Caixa desconectado"',
      async () => {
        if ((await heading()) === "Caixa desconectado") return true;
        if (Date.now() - asked > 2000) {
          asked = Date.now();
          await driver.executeScript("document.querySelector('.sync[role=status]')?.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))");
        }
        return undefined;
      },
      15000,
    ).catch(async (error: Error) => {
      throw new Error(`${error.message}; the page shows: ${await text()}`);
    });
    await clickButton("Parear de novo");
    await showsHeading("Parear este caixa");
    // The default again, not the address of the earlier pairing.
    assert.equal(await (await field("server")).getAttribute("value"), defaultAddress);
    assert.notEqual(defaultAddress, devCloud!.url);
  });

  it("opens the customer display beside main, showing the sale it asks for at once", async () => {
    const mainHandle = await driver.getWindowHandle();
    await injectShell(driver, environment);
    const lines = Array.from({ length: 10 }, (_, i) => line(i + 1, i + 1 === 6));
    await page("answerDisplayWith", sale(lines), "Mercado Exemplo");
    await page("openDisplay");
    const clienteHandle = await waitFor("the window cliente", async () => {
      const handles = await driver.getAllWindowHandles();
      return handles.length === 2 ? handles.find((h) => h !== mainHandle) : undefined;
    });
    assert.deepEqual([...((await page("windowLabels")) as string[])].sort(), ["cliente", "main"]);
    await driver.switchTo().window(clienteHandle);
    const rows = await waitFor("the display's rows", async () => {
      const found = (await driver.executeScript(
        "return [...document.querySelectorAll('.display-itens > li')].map((li) => [li.innerText.replace(/\\s+/g, ' ').trim(), getComputedStyle(li).textDecorationLine])",
      )) as [string, string][];
      return found.length === 8 ? found : undefined;
    });
    assert.deepEqual(
      rows.map(([row]) => row.replace(/\u00a0/g, " ").split(" R$")[0]),
      ["1x Item 3", "1x Item 4", "1x Item 5", "1x Item 6 cancelado", "1x Item 7", "1x Item 8", "1x Item 9", "1x Item 10"],
    );
    assert.equal(rows[3][1], "line-through");
    assert.equal(rows[4][1], "none");
    const titled = environment
      .x("xdotool", "search", "--name", "^Varu · Cliente$")
      .split("\n")
      .filter((id) => id.trim() !== "");
    assert.equal(titled.length, 1, "one window titled Varu · Cliente");
    assert.ok((await text()).includes("Mercado Exemplo"));
    await driver.switchTo().window(mainHandle);
  });
});
