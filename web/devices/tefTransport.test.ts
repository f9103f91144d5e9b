import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "./testing/fakeHost";
import { openTefTransport } from "./tefTransport";

let host: FakeHost | undefined;
afterEach(() => host?.remove());

describe("openTefTransport", () => {
  it("aims each operation at the request or the response folder", async () => {
    host = installFakeHost((call) => {
      if (call.cmd === "tef_read") return { ok: true, value: call.args.name === "IntPos.001" ? "001-000 = 1" : null };
      return { ok: true, value: null };
    });
    const settings = { reqDir: "C:\\TEF_DIAL\\Req", respDir: "C:\\TEF_DIAL\\Resp" };
    const tef = openTefTransport(settings);
    settings.reqDir = "mudou depois";

    await expect(tef.write("req", "IntPos.001", "000-000 = CRT")).resolves.toBeUndefined();
    await expect(tef.read("resp", "IntPos.001")).resolves.toBe("001-000 = 1");
    await expect(tef.read("resp", "IntPos.Sts")).resolves.toBeNull();
    await expect(tef.remove("outra", "IntPos.Sts")).resolves.toBeUndefined();

    expect(host.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["tef_write", { dir: "C:\\TEF_DIAL\\Req", name: "IntPos.001", content: "000-000 = CRT" }],
      ["tef_read", { dir: "C:\\TEF_DIAL\\Resp", name: "IntPos.001" }],
      ["tef_read", { dir: "C:\\TEF_DIAL\\Resp", name: "IntPos.Sts" }],
      ["tef_remove", { dir: "C:\\TEF_DIAL\\Resp", name: "IntPos.Sts" }],
    ]);
  });

  it("rejects with the host's text", async () => {
    host = installFakeHost((call) => ({ ok: false, error: `arquivo inválido: ${String(call.args.name)}` }));
    const tef = openTefTransport({ reqDir: "/req", respDir: "/resp" });
    await expect(tef.write("req", "x", "")).rejects.toBe("arquivo inválido: x");
    await expect(tef.read("resp", "y")).rejects.toBe("arquivo inválido: y");
    await expect(tef.remove("resp", "z")).rejects.toBe("arquivo inválido: z");
  });
});
