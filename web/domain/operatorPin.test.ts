import { describe, expect, it } from "vitest";
import { hashPin, pinRuleError, verifyPin } from "./operatorPin";

const HASH_100000 = "pbkdf2$100000$AAECAwQFBgcICQoLDA0ODw$52tWV3oyZhyG9K0DlzDvN1S+3rZ9uPZMjcK0aZ2cSqI";
const HASH_1000 = "pbkdf2$1000$AAECAwQFBgcICQoLDA0ODw$Z9ywDHsSMsttvzWmxH9Lc10zxUHnkqHPETb93QY6wKc";
const SALT = "AAECAwQFBgcICQoLDA0ODw";
const KEY_1000 = "Z9ywDHsSMsttvzWmxH9Lc10zxUHnkqHPETb93QY6wKc";

describe("pinRuleError", () => {
  it.each([
    ["123", "PIN deve ter de 4 a 6 números"],
    ["1357924", "PIN deve ter de 4 a 6 números"],
    ["13a7", "PIN deve ter de 4 a 6 números"],
    [" 1357", "PIN deve ter de 4 a 6 números"],
    ["", "PIN deve ter de 4 a 6 números"],
    ["١٣٥٧", "PIN deve ter de 4 a 6 números"],
    ["7777", "PIN não pode ser um número repetido"],
    ["000000", "PIN não pode ser um número repetido"],
    ["0123", "PIN não pode ser sequência"],
    ["98765", "PIN não pode ser sequência"],
    ["012345", "PIN não pode ser sequência"],
    ["6789", "PIN não pode ser sequência"],
    ["3210", "PIN não pode ser sequência"],
    ["1243", null],
    ["8901", null],
    ["2109", null],
    ["1357", null],
    ["246802", null],
  ])("%j -> %j", (pin, message) => {
    expect(pinRuleError(pin)).toBe(message);
  });
});

describe("verifyPin", () => {
  it("accepts the reference hashes at 100000 and 1000 iterations", async () => {
    expect(await verifyPin("1357", HASH_100000)).toBe(true);
    expect(await verifyPin("1357", HASH_1000)).toBe(true);
  });

  it("refuses a wrong PIN", async () => {
    expect(await verifyPin("1358", HASH_1000)).toBe(false);
  });

  it("accepts padded Base64 and ignores fields after the fourth", async () => {
    expect(await verifyPin("1357", `pbkdf2$1000$${SALT}==$${KEY_1000}=`)).toBe(true);
    expect(await verifyPin("1357", `${HASH_1000}$extra`)).toBe(true);
  });

  const shortKey = btoa(atob(KEY_1000 + "=").slice(0, 31)).replace(/=+$/, "");
  it.each([
    ["scheme sha256", `sha256$1000$${SALT}$${KEY_1000}`],
    ["empty iteration field", `pbkdf2$$${SALT}$${KEY_1000}`],
    ["iteration field abc", `pbkdf2$abc$${SALT}$${KEY_1000}`],
    ["zero iterations", `pbkdf2$0$${SALT}$${KEY_1000}`],
    ["negative iterations", `pbkdf2$-1000$${SALT}$${KEY_1000}`],
    ["fractional iterations", `pbkdf2$1000.5$${SALT}$${KEY_1000}`],
    ["iterations above 2^32-1", `pbkdf2$4294967296$${SALT}$${KEY_1000}`],
    ["iterations far above 2^32-1", `pbkdf2$1e300$${SALT}$${KEY_1000}`],
    ["iterations the platform refuses", `pbkdf2$2147483648$${SALT}$${KEY_1000}`],
    ["key one byte short", `pbkdf2$1000$${SALT}$${shortKey}`],
    ["salt not Base64", `pbkdf2$1000$AAEC*wQF$${KEY_1000}`],
    ["key not Base64", `pbkdf2$1000$${SALT}$Z9yw-DHs`],
    ["impossible Base64 length", `pbkdf2$1000$${SALT}$Z9ywD`],
    ["missing key field", `pbkdf2$1000$${SALT}`],
    ["empty text", ""],
  ])("answers false for %s", async (_name, stored) => {
    await expect(verifyPin("1357", stored)).resolves.toBe(false);
  });
});

describe("hashPin", () => {
  it("writes four fields and verifies whatever the salt", async () => {
    const a = await hashPin("1357");
    const b = await hashPin("1357");
    for (const stored of [a, b]) {
      const [scheme, iterations, salt, key] = stored.split("$");
      expect(scheme).toBe("pbkdf2");
      expect(iterations).toBe("100000");
      expect(salt).toMatch(/^[A-Za-z0-9+/]{22}$/);
      expect(key).toMatch(/^[A-Za-z0-9+/]{43}$/);
      expect(await verifyPin("1357", stored)).toBe(true);
    }
    expect(a.split("$")[2]).not.toBe(b.split("$")[2]);
    expect(a.split("$")[3]).not.toBe(b.split("$")[3]);
  });

  it("refuses a PIN that breaks a rule with the rule's text", async () => {
    await expect(hashPin("1111")).rejects.toThrow("PIN não pode ser um número repetido");
    await expect(hashPin("12")).rejects.toThrow("PIN deve ter de 4 a 6 números");
  });
});
