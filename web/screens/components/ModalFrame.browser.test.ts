// ModalFrame under real keyboard events in Chromium.
import { describe, expect, it } from "vitest";
import { fixtureForFile, focusedId, registro } from "../testing/browserFixture/harness";

const fixture = fixtureForFile();

describe("ModalFrame", () => {
  it("is a modal dialog labelled by its title, with the Esc hint", async () => {
    const page = await fixture.open("modal");
    const dialog = page.getByRole("dialog", { name: "Quantidade" });
    expect(await dialog.getAttribute("aria-modal")).toBe("true");
    expect(await dialog.getAttribute("tabindex")).toBe("-1");
    expect(await page.locator(".modal-hint").innerText()).toBe("Esc fecha");
    await page.close();
  });

  it("focuses the first focusable element and cycles Tab over the enabled ones", async () => {
    const page = await fixture.open("modal");
    const seen = [await focusedId(page)];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press("Tab");
      seen.push(await focusedId(page));
    }
    expect(seen).toEqual(["a", "c", "d", "e", "f", "a"]);
    await page.close();
  });

  it("cycles Shift+Tab backwards: from the first element to the last", async () => {
    const page = await fixture.open("modal");
    const seen: string[] = [];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press("Shift+Tab");
      seen.push(await focusedId(page));
    }
    expect(seen).toEqual(["f", "e", "d", "c", "a"]);
    await page.close();
  });

  it.each([
    ["Tab", "a"],
    ["Shift+Tab", "f"],
  ])("with the focus on none of them, %s goes to %s", async (key, expected) => {
    const page = await fixture.open("modal");
    await page.locator("#fora").focus();
    expect(await focusedId(page)).toBe("fora");
    await page.keyboard.press(key);
    expect(await focusedId(page)).toBe(expected);
    await page.close();
  });

  it("focuses the box when nothing inside can take the focus, and Tab stays put", async () => {
    const page = await fixture.open("modal-vazio");
    expect(await focusedId(page)).toBe("dialog");
    await page.keyboard.press("Tab");
    expect(await focusedId(page)).toBe("dialog");
    await page.keyboard.press("Shift+Tab");
    expect(await focusedId(page)).toBe("dialog");
    await page.close();
  });

  it("closes on Escape and keeps the key from the rest of the page", async () => {
    const page = await fixture.open("modal");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Escape");
    expect(await registro(page)).toEqual(["janela:Tab", "fechar"]);
    await page.close();
  });

  it("holds a list menu: the active option takes the first focus and Escape still closes", async () => {
    const page = await fixture.open("modal-lista");
    expect(await focusedId(page)).toBe("opção Opção y");
    await page.keyboard.press("Tab");
    expect(await focusedId(page)).toBe("ok");
    await page.keyboard.press("Tab");
    expect(await focusedId(page)).toBe("opção Opção y");
    await page.keyboard.press("ArrowDown");
    expect(await focusedId(page)).toBe("opção Opção z");
    await page.keyboard.press("Escape");
    expect(await registro(page)).toEqual(["janela:Tab", "janela:Tab", "janela:ArrowDown", "fechar"]);
    await page.close();
  });
});
