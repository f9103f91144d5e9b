// Layout classes and breakpoints of the style sheet in Chromium, over sample screens.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { REPO_ROOT, fixtureForFile } from "./testing/browserFixture/harness";

const fixture = fixtureForFile();
beforeAll(async () => {
  await mkdir(join(REPO_ROOT, "test-artifacts"), { recursive: true });
});

interface SaleLayout {
  overflow: boolean;
  actionColumns: number;
  keyCapsShown: boolean;
  tallyBeside: boolean;
  catalogCountShown: boolean;
  firstColumnShown: boolean;
  terminalShown: boolean;
  actionLabelPx: number;
  payLabelPx: number;
}

async function saleLayout(page: Page): Promise<SaleLayout> {
  return page.evaluate(() => {
    const el = (s: string) => document.querySelector(s) as HTMLElement;
    const shown = (s: string) => getComputedStyle(el(s)).display !== "none";
    const px = (s: string) => parseFloat(getComputedStyle(el(s)).fontSize);
    return {
      overflow: document.documentElement.scrollWidth > window.innerWidth,
      actionColumns: getComputedStyle(el(".actionbar")).gridTemplateColumns.split(" ").length,
      keyCapsShown: shown(".actionbar kbd"),
      tallyBeside: el(".tally").getBoundingClientRect().left >= el(".register").getBoundingClientRect().right,
      catalogCountShown: shown(".catalog-count"),
      firstColumnShown: shown(".items td:first-child"),
      terminalShown: shown(".terminal-name"),
      actionLabelPx: px(".actionbar button:not(.pay) .action-label"),
      payLabelPx: px(".actionbar .pay .action-label"),
    };
  });
}

describe("sale screen layout", () => {
  it.each<[number, SaleLayout]>([
    [
      1440,
      {
        overflow: false,
        actionColumns: 12,
        keyCapsShown: true,
        tallyBeside: true,
        catalogCountShown: true,
        firstColumnShown: true,
        terminalShown: true,
        actionLabelPx: 14,
        payLabelPx: 16,
      },
    ],
    [
      1280,
      {
        overflow: false,
        actionColumns: 12,
        keyCapsShown: true,
        tallyBeside: true,
        catalogCountShown: true,
        firstColumnShown: true,
        terminalShown: true,
        actionLabelPx: 14,
        payLabelPx: 14,
      },
    ],
    [
      1100,
      {
        overflow: false,
        actionColumns: 12,
        keyCapsShown: true,
        tallyBeside: true,
        catalogCountShown: true,
        firstColumnShown: true,
        terminalShown: true,
        actionLabelPx: 12,
        payLabelPx: 12,
      },
    ],
    [
      800,
      {
        overflow: false,
        actionColumns: 7,
        keyCapsShown: true,
        tallyBeside: false,
        catalogCountShown: false,
        firstColumnShown: true,
        terminalShown: true,
        actionLabelPx: 12,
        payLabelPx: 12,
      },
    ],
    [
      560,
      {
        overflow: false,
        actionColumns: 4,
        keyCapsShown: false,
        tallyBeside: false,
        catalogCountShown: false,
        firstColumnShown: false,
        terminalShown: false,
        actionLabelPx: 12,
        payLabelPx: 12,
      },
    ],
  ])("at %i px wide", async (width, expected) => {
    const page = await fixture.open("pdv");
    await page.setViewportSize({ width, height: 800 });
    expect(await saleLayout(page)).toEqual(expected);
    if (width === 1280) {
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(REPO_ROOT, "test-artifacts", "venda-1280.png") });
    }
    await page.close();
  });
});

/** A token's colour as the browser computes it, to compare with a computed colour. */
const tokenColour = (page: Page, name: string) =>
  page.evaluate((token) => {
    const probe = document.createElement("span");
    probe.style.color = `var(${token})`;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, name);

describe("sale screen: what a scan changes stays where it is drawn", () => {
  it.each([
    [1440, "strict"],
    [1100, "strict"],
    [800, "none"],
    [560, "none"],
  ])("at %i px wide the register and the tally are contained: %s", async (width, contain) => {
    const page = await fixture.open("pdv");
    await page.setViewportSize({ width, height: 800 });
    const look = await page.evaluate(() => {
      const el = (s: string) => document.querySelector(s) as HTMLElement;
      // Nothing either column holds is cut: in one column each takes the height of its content.
      const whole = (s: string) => el(s).scrollHeight <= el(s).clientHeight + 1;
      return {
        register: getComputedStyle(el(".register")).contain,
        tally: getComputedStyle(el(".tally")).contain,
        list: getComputedStyle(el(".items-wrap")).contain,
        registerWhole: whole(".register"),
        tallyWhole: whole(".tally"),
      };
    });
    expect(look).toEqual({ register: contain, tally: contain, list: "strict", registerWhole: true, tallyWhole: true });
    await page.close();
  });

  it("keeps every column of the item list as wide as it was when a long line comes", async () => {
    const page = await fixture.open("pdv");
    await page.setViewportSize({ width: 1280, height: 800 });
    const widths = () => page.evaluate(() => [...document.querySelectorAll(".items th")].map((th) => Math.round(th.getBoundingClientRect().width)));
    const before = await widths();
    await page.evaluate(() => {
      const body = document.querySelector(".items tbody") as HTMLElement;
      const row = body.lastElementChild!.cloneNode(true) as HTMLElement;
      const cells = row.querySelectorAll("td");
      cells[0].textContent = "1234";
      cells[1].textContent = "Refrigerante de cola sabor original garrafa retornável de vidro 2 litros ".repeat(3);
      cells[2].textContent = "1.234,567 KG";
      cells[cells.length - 1].textContent = "R$ 1.234.567,89";
      body.append(row);
    });
    const after = await widths();
    expect(after).toEqual(before);
    expect(after[1]).toBeGreaterThan(after.reduce((sum, w) => sum + w, 0) / 2);
    await page.close();
  });

  it.each([
    ["sucesso", "--ok-wash", "--ok"],
    ["nao-encontrado", "--warn-wash", "--warn"],
    ["erro", "--danger-wash", "--danger"],
  ])("shows the %s tone on the register's background and the code field's border", async (tone, wash, ink) => {
    const page = await fixture.open("pdv");
    await page.evaluate((name) => (document.querySelector(".sale") as HTMLElement).setAttribute("data-feedback", name), tone);
    const look = await page.evaluate(() => {
      const style = (s: string) => getComputedStyle(document.querySelector(s) as HTMLElement);
      return {
        register: style(".register").backgroundColor,
        border: style(".code input").borderTopColor,
      };
    });
    const washColour = await tokenColour(page, wash);
    expect(look).toEqual({ register: washColour, border: await tokenColour(page, ink) });
    await page.evaluate(() => (document.querySelector(".sale") as HTMLElement).removeAttribute("data-feedback"));
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".register") as HTMLElement).backgroundColor)).not.toBe(washColour);
    await page.close();
  });
});

describe("camera button beside the code field", () => {
  it.each([
    [false, "none"],
    [true, "flex"],
  ])("with a touch screen %s is displayed as %s", async (touch, display) => {
    const page = await fixture.open("pdv");
    const cdp = await page.context().newCDPSession(page);
    // Touch emulation makes the primary pointer coarse.
    if (touch) await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".code-camera") as Element).display)).toBe(display);
    await cdp.detach();
    await page.close();
  });
});

describe("start screen layout", () => {
  it("centres a card at most 26rem wide with a centred mono PIN field and a full-width submit", async () => {
    const page = await fixture.open("inicio");
    const layout = await page.evaluate(() => {
      const el = (s: string) => document.querySelector(s) as HTMLElement;
      const card = el(".start-card").getBoundingClientRect();
      const pin = getComputedStyle(el("input.pin"));
      return {
        cardWidth: card.width,
        centred: Math.abs(card.left + card.width / 2 - window.innerWidth / 2) < 1,
        pinFont: pin.fontFamily.split(",")[0],
        pinAlign: pin.textAlign,
        pinMasked: pin.getPropertyValue("-webkit-text-security"),
        moneyAlign: getComputedStyle(el("input.money")).textAlign,
        submitFull: el("button[type=submit]").getBoundingClientRect().width === el("input.pin").getBoundingClientRect().width,
      };
    });
    expect(layout).toEqual({
      cardWidth: 416,
      centred: true,
      pinFont: '"Geist Mono Variable"',
      pinAlign: "center",
      pinMasked: "disc",
      moneyAlign: "right",
      submitFull: true,
    });
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(REPO_ROOT, "test-artifacts", "inicio.png") });
    await page.close();
  });
});

describe("cash tender panel layout", () => {
  it("puts the quick amounts two to a row, the sums three to a row and the change line under them", async () => {
    const page = await fixture.open("cedulas");
    const layout = await page.evaluate(() => {
      // How many buttons share the first row of a group, and how many rows the group takes.
      const rows = (selector: string) => {
        const tops = [...document.querySelectorAll(selector)].map((b) => Math.round(b.getBoundingClientRect().top));
        return { first: tops.filter((t) => t === tops[0]).length, rows: new Set(tops).size };
      };
      const el = (s: string) => document.querySelector(s) as HTMLElement;
      const panel = el(".cedulas").getBoundingClientRect();
      const line = el(".cedulas-troco").getBoundingClientRect();
      const sums = el(".cedulas-linha.somas").getBoundingClientRect();
      return {
        quick: rows(".cedulas-linha:not(.somas) button"),
        sums: rows(".cedulas-linha.somas button"),
        lineUnderSums: line.top >= sums.bottom,
        lineFullWidth: Math.abs(line.width - panel.width) < 1,
      };
    });
    // R$ 37,00 due: the exact amount, R$ 40, R$ 50 and R$ 100; six adders.
    expect(layout).toEqual({
      quick: { first: 2, rows: 2 },
      sums: { first: 3, rows: 2 },
      lineUnderSums: true,
      lineFullWidth: true,
    });
    await page.close();
  });
});

describe("alert line of a dialog", () => {
  it("shows no box while empty and a danger box once it holds a message", async () => {
    const page = await fixture.open("modal-vazio");
    const look = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.getElementById("alerta") as HTMLElement);
        return { bar: style.borderLeftWidth, painted: style.backgroundColor !== "rgba(0, 0, 0, 0)" };
      });
    expect(await look()).toEqual({ bar: "0px", painted: false });
    await page.evaluate(() => {
      (document.getElementById("alerta") as HTMLElement).textContent = "PIN inválido";
    });
    expect(await look()).toEqual({ bar: "3px", painted: true });
    await page.close();
  });
});

describe("fields", () => {
  it("have a quiet border at rest and the brand ink border with a 2px ring when focused", async () => {
    const page = await fixture.open("modal");
    const colours = { ink: await tokenColour(page, "--brand-ink"), strong: await tokenColour(page, "--line-strong") };
    const look = await page.evaluate(({ ink, strong }) => {
      const field = (id: string) => getComputedStyle(document.getElementById(id) as HTMLElement);
      return {
        focusedIsA: document.activeElement?.id === "a",
        focusedBorder: field("a").borderTopColor === ink,
        focusedRing: field("a").outlineWidth,
        restingBorder: field("d").borderTopColor === strong,
      };
    }, colours);
    expect(look).toEqual({ focusedIsA: true, focusedBorder: true, focusedRing: "2px", restingBorder: true });
    await page.close();
  });
});
