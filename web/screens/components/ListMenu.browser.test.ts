// ListMenu under real keyboard and mouse events in Chromium.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fixtureForFile, focusedId, registro } from "../testing/browserFixture/harness";

const fixture = fixtureForFile();

/** Opens a list of entries such as "a:off,b,c" and puts the focus on its active option. */
async function openList(itens: string): Promise<Page> {
  const page = await fixture.open("lista", { itens });
  await page.locator('[role="option"][tabindex="0"]').focus();
  return page;
}

/** The label of the option marked selected, checking it is the only one in the tab order. */
async function selected(page: Page): Promise<string> {
  return page.evaluate(() => {
    const marked = [...document.querySelectorAll('[role="option"][aria-selected="true"]')];
    const tabbable = [...document.querySelectorAll('[role="option"][tabindex="0"]')];
    if (marked.length !== 1 || tabbable.length !== 1 || marked[0] !== tabbable[0]) return "incoerente";
    return marked[0].querySelector("span")?.textContent ?? "";
  });
}

/**
 * Replaces the list's entries and waits until the page shows them: the update
 * comes from outside a React event, so it renders (and its effects run) later.
 */
async function showItems(page: Page, items: { id: string; label: string; disabled?: boolean }[]): Promise<void> {
  await page.evaluate((next) => window.__itens(next), items);
  await page.waitForFunction((count) => document.querySelectorAll('[role="option"]').length === count, items.length);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
}

async function pressAll(page: Page, keys: string[]): Promise<string[]> {
  const seen: string[] = [];
  for (const key of keys) {
    await page.keyboard.press(key);
    seen.push(await selected(page));
  }
  return seen;
}

describe("ListMenu", () => {
  it("is a labelled listbox of options showing each hint as a key", async () => {
    const page = await openList("a,b:off");
    const list = page.getByRole("listbox", { name: "Opções" });
    expect(await list.getByRole("option").count()).toBe(2);
    expect(await page.locator('[role="option"] kbd').allInnerTexts()).toEqual(["A", "B"]);
    expect(await page.locator('[role="option"]').nth(1).getAttribute("aria-disabled")).toBe("true");
    await page.close();
  });

  it.each([
    ["starts on the first enabled entry", "a:off,b:off,c,d,e:off", [], "Opção c"],
    ["starts on the first entry when all are disabled", "a:off,b:off", [], "Opção a"],
    ["wraps ArrowUp from the first enabled entry to the last enabled one", "a:off,b:off,c,d,e:off", ["ArrowUp"], "Opção d"],
    ["wraps ArrowDown over disabled entries to the first", "a:off,b:off,c,d,e:off", ["ArrowUp", "ArrowDown"], "Opção c"],
    ["returns End on a disabled last entry to the first enabled one", "a:off,b,c,d:off", ["ArrowDown", "End"], "Opção b"],
    ["goes to the last entry on End", "a,b,c", ["End"], "Opção c"],
    ["goes to the first entry on Home", "a,b,c", ["End", "Home"], "Opção a"],
    ["makes Home on a disabled first entry the first enabled one", "a:off,b,c", ["End", "Home"], "Opção b"],
    ["stays on the only enabled entry after a full turn", "a:off,b,c:off", ["ArrowDown", "ArrowUp"], "Opção b"],
    ["keeps its place on the arrows when every entry is disabled", "a:off,b:off", ["ArrowDown", "ArrowUp"], "Opção a"],
    ["goes to a disabled last entry on End when every entry is disabled", "a:off,b:off", ["End"], "Opção b"],
  ])("%s", async (_name, itens, keys, expected) => {
    const page = await openList(itens);
    await pressAll(page, keys);
    expect(await selected(page)).toBe(expected);
    expect(await focusedId(page)).toBe(`opção ${expected}`);
    await page.close();
  });

  it("walks the list with the arrows, the focus following the active option", async () => {
    const page = await openList("a,b:off,c,d");
    expect(await pressAll(page, ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp", "ArrowUp"])).toEqual([
      "Opção c",
      "Opção d",
      "Opção a",
      "Opção d",
      "Opção c",
    ]);
    expect(await focusedId(page)).toBe("opção Opção c");
    await page.close();
  });

  it("cancels the page's own handling of its keys and lets other keys pass", async () => {
    const page = await openList("a,b");
    const prevented = await page.evaluate(() => {
      const list = document.querySelector('[role="listbox"]');
      const seen: Record<string, boolean> = {};
      window.addEventListener("keydown", (e) => {
        seen[e.key] = e.defaultPrevented;
      });
      (window as unknown as { __vistos: Record<string, boolean> }).__vistos = seen;
      return list !== null;
    });
    expect(prevented).toBe(true);
    for (const key of ["ArrowDown", "ArrowUp", "Home", "End", "Enter", "x", "PageDown"]) await page.keyboard.press(key);
    expect(await page.evaluate(() => (window as unknown as { __vistos: Record<string, boolean> }).__vistos)).toEqual({
      ArrowDown: true,
      ArrowUp: true,
      Home: true,
      End: true,
      Enter: true,
      x: false,
      PageDown: false,
    });
    await page.close();
  });

  it("selects the active entry with Enter and an enabled entry with a click", async () => {
    const page = await openList("a:off,b,c");
    await page.keyboard.press("Enter");
    await page.getByRole("option", { name: "Opção C" }).click();
    // A real click on the disabled entry (Playwright would otherwise wait for it to be enabled).
    await page.getByRole("option", { name: "Opção A" }).click({ force: true });
    expect((await registro(page)).filter((e) => e.startsWith("escolher"))).toEqual(["escolher:b", "escolher:c"]);
    expect(await selected(page)).toBe("Opção c");
    await page.close();
  });

  it("does not select a disabled active entry with Enter", async () => {
    const page = await openList("a:off,b:off");
    await page.keyboard.press("Enter");
    expect((await registro(page)).filter((e) => e.startsWith("escolher"))).toEqual([]);
    await page.close();
  });

  it("hands the choice to the first enabled entry when the active one is disabled", async () => {
    const page = await openList("a,b,c");
    await page.keyboard.press("End");
    await showItems(page, [
      { id: "a", label: "Opção a" },
      { id: "b", label: "Opção b", disabled: true },
      { id: "c", label: "Opção c", disabled: true },
    ]);
    await expect.poll(() => selected(page)).toBe("Opção a");
    await expect.poll(() => focusedId(page)).toBe("opção Opção a");
    // The choice stays on a even when c comes back.
    await showItems(page, [
      { id: "a", label: "Opção a" },
      { id: "c", label: "Opção c" },
    ]);
    expect(await selected(page)).toBe("Opção a");
    await page.close();
  });

  it("does not take the focus from another field when its entries change", async () => {
    const page = await openList("a,b");
    await page.locator("#antes").focus();
    await showItems(page, [{ id: "c", label: "Opção c" }]);
    await expect.poll(() => selected(page)).toBe("Opção c");
    expect(await focusedId(page)).toBe("antes");
    await page.close();
  });

  it("picks an enabled entry by its key cap when asked to", async () => {
    const page = await fixture.open("lista", { itens: "a,b,c:off,d", teclas: "1" });
    await page.locator('[role="option"][tabindex="0"]').focus();
    for (const key of ["d", "c", "Shift+B", "x"]) await page.keyboard.press(key);
    expect((await registro(page)).filter((e) => e.startsWith("escolher"))).toEqual(["escolher:d", "escolher:b"]);
    await page.close();
  });

  it("keeps the active entry whole and clear of the marks of entries hidden above and below", async () => {
    const ids = Array.from({ length: 40 }, (_, i) => `e${i}`).join(",");
    const page = await openList(ids);
    // Where the active option lies against the list's visible band, less the marks shown.
    const place = () =>
      page.evaluate(() => {
        const list = document.querySelector<HTMLElement>('[role="listbox"]')!;
        const option = list.querySelector<HTMLElement>('[aria-selected="true"]')!;
        const band = list.getBoundingClientRect();
        const box = option.getBoundingClientRect();
        const mark = (pseudo: string) => (getComputedStyle(list, pseudo).content === "none" ? 0 : parseFloat(getComputedStyle(list, pseudo).height));
        const top = band.top + (list.hasAttribute("data-acima") ? mark("::before") : 0);
        const bottom = band.bottom - (list.hasAttribute("data-mais") ? mark("::after") : 0);
        return { whole: box.top >= top - 0.5 && box.bottom <= bottom + 0.5, above: list.hasAttribute("data-acima"), below: list.hasAttribute("data-mais") };
      });
    expect(await place()).toEqual({ whole: true, above: false, below: true });
    const seen = new Set<string>();
    for (let i = 0; i < 45; i++) {
      await page.keyboard.press(i < 42 ? "ArrowDown" : "ArrowUp");
      const at = await place();
      if (!at.whole) throw new Error(`entry cut after ${i + 1} keys`);
      seen.add(`${at.above}/${at.below}`);
    }
    // The walk saw the list scrolled to its foot (marks above only) and in between (both marks).
    expect([...seen].sort()).toEqual(expect.arrayContaining(["true/false", "true/true"]));
    await page.close();
  });

  it("ignores the arrows when empty", async () => {
    const page = await openList("a");
    await showItems(page, []);
    await page.keyboard.press("ArrowDown");
    expect(await page.getByRole("option").count()).toBe(0);
    expect((await registro(page)).filter((e) => e.startsWith("escolher"))).toEqual([]);
    await page.close();
  });
});
