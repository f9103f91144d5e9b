import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { encodeText, pc850Table } from "./pc850";

function iconvCp850(text: string): number[] {
  return Array.from(execFileSync("iconv", ["-f", "UTF-8", "-t", "CP850"], { input: Buffer.from(text, "utf8") }));
}

describe("encodeText", () => {
  it("has the 43 characters, each with the byte iconv gives in CP850", () => {
    expect(pc850Table.size).toBe(43);
    const chars = [...pc850Table.keys()].join("");
    expect(iconvCp850(chars)).toEqual([...pc850Table.values()]);
    expect(encodeText(chars)).toEqual([...pc850Table.values()]);
  });

  it.each([
    ["Ação", [65, 135, 198, 111]],
    ["R$ 1,00", [82, 36, 32, 49, 44, 48, 48]],
    ["€", [63]],
    ["😀", [63]],
    ["\t", [63]],
    ["\n", [10]],
    ["\r", [63]],
    ["a\u001bp\u0000b", [97, 63, 112, 63, 98]],
    ["ÈËÌÎÏÒÙÛìýÿß§", Array(13).fill(63)],
  ])("%j gives %j", (text, bytes) => {
    expect(encodeText(text)).toEqual(bytes);
  });

  it("lets no control byte but the line feed through, whatever the character", () => {
    const allowed = new Set([10, ...Array.from({ length: 95 }, (_, i) => 32 + i), ...pc850Table.values()]);
    let every = "";
    for (let code = 0; code <= 0xffff; code++) {
      if (code < 0xd800 || code > 0xdfff) every += String.fromCharCode(code);
    }
    every += "\u{1F600}\u{10FFFF}";
    const bytes = encodeText(every);
    expect(bytes).toHaveLength(0x10000 - 0x800 + 2);
    expect(bytes.filter((b) => !allowed.has(b))).toEqual([]);
  });
});
