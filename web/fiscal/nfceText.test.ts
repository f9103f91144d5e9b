import { describe, expect, it } from "vitest";
import { escapeText, nfeDateTime, nfeDecimal, nfeMoney, nfeText } from "./nfceText";

describe("nfeText", () => {
  it.each([
    ["two spaces and a tab between words become one space", "Pão  \tfrancês", 60, "Pão francês"],
    ["ç and ã stay", "Maçã e limão", 60, "Maçã e limão"],
    ["an emoji is dropped", "Bolo 🎂 de festa", 60, "Bolo de festa"],
    ["a letter outside Latin-1 loses its accent", "Erdős", 60, "Erdos"],
    ["decomposed text is composed first", "Pa\u0303o", 60, "Pão"],
    ["control characters become spaces", "A\u0001B\u0085C\nD", 60, "A B C D"],
    ["a letter with no Latin-1 base is dropped", "Café Ω", 60, "Café"],
    ["cut to the maximum, then trimmed again", "abcde fghij", 6, "abcde"],
    ["surrounding white space is trimmed", "  \u00a0 x  ", 10, "x"],
    ["nothing gives empty", null, 10, ""],
  ])("%s", (_, text, max, expected) => {
    expect(nfeText(text, max)).toBe(expected);
  });
});

describe("numbers and instants", () => {
  it("writes money with two decimals and quantities with four", () => {
    expect([nfeMoney(1250), nfeMoney(5), nfeMoney(0), nfeMoney(123456789)]).toEqual(["12.50", "0.05", "0.00", "1234567.89"]);
    expect([nfeDecimal(1.25, 4), nfeDecimal(0.5, 4), nfeDecimal(99999, 4), nfeDecimal(0.001, 4)]).toEqual(["1.2500", "0.5000", "99999.0000", "0.0010"]);
  });

  it("writes instants at -03:00 whatever the machine's zone, across midnight UTC", () => {
    expect(nfeDateTime(Date.UTC(2025, 11, 1, 1, 30, 5))).toBe("2025-11-30T22:30:05-03:00");
    expect(nfeDateTime(Date.UTC(2026, 0, 1, 2, 59, 59))).toBe("2025-12-31T23:59:59-03:00");
    expect(nfeDateTime(Date.UTC(2025, 11, 15, 15, 0, 0))).toBe("2025-12-15T12:00:00-03:00");
  });

  it("escapes &, <, > and carriage return in element text", () => {
    expect(escapeText("Pão & <Cia>\r")).toBe("Pão &amp; &lt;Cia&gt;&#xD;");
  });
});
