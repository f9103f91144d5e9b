// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { ProductLogo } from "./ProductLogo";

describe("ProductLogo", () => {
  afterEach(cleanup);

  it("is an image named Varu, 28 px high by default, as wide as its proportions give", () => {
    render(<ProductLogo className="topo" />);
    const logo = screen.getByRole("img", { name: "Varu" });
    expect(logo.getAttribute("class")).toBe("marca-varu topo");
    expect(logo.getAttribute("height")).toBe("28");
    const [, , viewWidth, viewHeight] = (logo.getAttribute("viewBox") ?? "").split(" ").map(Number);
    expect(viewHeight).toBe(100);
    expect(viewWidth).toBeGreaterThan(161.6);
    expect(Number(logo.getAttribute("width"))).toBe(Math.round((28 * viewWidth) / 100));
  });

  it.each([
    [false, "#2563eb"],
    [true, "#74acff"],
  ])("escuro=%s draws the beam and dot in %s and the rest in the text colour", (escuro, accent) => {
    const { container } = render(<ProductLogo altura={56} escuro={escuro} />);
    expect(container.querySelector("[data-accent]")?.getAttribute("fill")).toBe(accent);
    expect(container.querySelector("g")?.getAttribute("fill")).toBe("currentColor");
    expect(container.querySelector("svg")?.getAttribute("height")).toBe("56");
  });
});
