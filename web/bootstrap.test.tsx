// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { bootstrap } from "./bootstrap";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("bootstrap", () => {
  it.each([
    ["?display=1", "Caixa livre"],
    ["?display", "Caixa livre"],
    ["?display=", "Caixa livre"],
    ["", "aplicação"],
    ["?codigo=ABCD-2345", "aplicação"],
  ])("with the query %j renders %s", async (search, expected) => {
    document.body.innerHTML = '<div id="root"></div>';
    const root = await act(async () => bootstrap(document, search, () => <p>aplicação</p>));
    expect(document.getElementById("root")!.textContent).toContain(expected);
    act(() => root.unmount());
  });

  it("fails without an element #root", () => {
    expect(() => bootstrap(document, "", () => null)).toThrow("elemento #root não encontrado");
  });
});
