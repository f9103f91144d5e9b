import { afterEach, describe, expect, it } from "vitest";
import { JsonText, messageText, type BridgeMessage } from "./bridge";
import { invoke, invokeService } from "./invoke";

type Post = (message: string) => Promise<unknown>;

function installHost(post: Post): string[] {
  const sent: string[] = [];
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      varu: {
        postMessage: (message: string) => {
          sent.push(message);
          return post(message);
        },
      },
    },
  };
  return sent;
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).webkit;
});

describe("invoke", () => {
  it("sends the command name and its arguments as one JSON text", async () => {
    const sent = installHost(async () => JSON.stringify({ ok: true, value: null }));
    await invoke("serial_ports", { port: "x" });
    expect(JSON.parse(sent[0])).toEqual({ kind: "command", cmd: "serial_ports", args: { port: "x" } });
  });

  it("sends a service call with its operation", async () => {
    const sent = installHost(async () => JSON.stringify({ ok: true, value: "sqlite:a.db" }));
    await expect(invokeService("sql", "load", { url: "sqlite:a.db" })).resolves.toBe("sqlite:a.db");
    expect(JSON.parse(sent[0])).toEqual({
      kind: "service",
      service: "sql",
      operation: "load",
      args: { url: "sqlite:a.db" },
    });
  });

  const replies: Array<[string, unknown, { value?: unknown; error?: string }]> = [
    ["a value", JSON.stringify({ ok: true, value: [1, 2] }), { value: [1, 2] }],
    ["no value as null", JSON.stringify({ ok: true }), { value: null }],
    ["an error as the plain text", JSON.stringify({ ok: false, error: "porta fechada" }), { error: "porta fechada" }],
    ["a dropped reply", undefined, { error: "o host não respondeu a tef_read" }],
    ["a reply that is not JSON", "{", { error: "resposta inválida do host para tef_read" }],
    ["a reply without ok", JSON.stringify({ value: 1 }), { error: "resposta inválida do host para tef_read" }],
  ];
  it.each(replies)("turns %s into the call's outcome", async (_name, reply, expected) => {
    installHost(async () => reply);
    const call = invoke("tef_read", { dir: "d", name: "n" });
    if ("error" in expected) await expect(call).rejects.toBe(expected.error);
    else await expect(call).resolves.toEqual(expected.value);
  });

  it("rejects with the text of a failed post", async () => {
    installHost(async () => {
      throw new Error("handler gone");
    });
    await expect(invoke("serial_ports")).rejects.toBe("handler gone");
  });

  it("hands a long message over in a task of its own, and the messages after it in their order", async () => {
    const sent = installHost(async () => JSON.stringify({ ok: true, value: null }));
    const rows = Array.from({ length: 20000 }, (_, i) => [i, "um texto de exemplo"]);
    const long = invokeService("sql", "batch", { db: "sqlite:a.db", statements: [{ query: "INSERT", rows }] });
    const short = invokeService("sql", "select", { db: "sqlite:a.db", query: "SELECT 1" });
    expect(sent).toHaveLength(0);
    await Promise.all([long, short]);
    expect(sent.map((text) => JSON.parse(text).operation)).toEqual(["batch", "select"]);
    await invokeService("sql", "select", { db: "sqlite:a.db", query: "SELECT 2" });
    const after = invokeService("sql", "select", { db: "sqlite:a.db", query: "SELECT 3" });
    expect(sent).toHaveLength(4);
    await after;
  });

  it("rejects when no host is present", async () => {
    await expect(invokeService("process", "restart")).rejects.toBe("host indisponível para process.restart");
  });
});

describe("messageText", () => {
  const statements = [{ sql: "INSERT INTO t VALUES (?)", rows: [[1], ["é\u0000\"x"], [null]] }];
  it.each<[string, BridgeMessage]>([
    ["a command", { kind: "command", cmd: "c", args: { a: 1, b: "é" } }],
    ["a call with a JSON text", { kind: "service", service: "sql", operation: "batch", args: { db: "sqlite:a.db", statements: new JsonText(JSON.stringify(statements)) } }],
    ["a JSON text alone", { kind: "service", service: "sql", operation: "batch", args: { statements: new JsonText("[]") } }],
    ["a JSON text first", { kind: "service", service: "sql", operation: "batch", args: { statements: new JsonText("[1]"), db: "x" } }],
  ])("writes %s as the message with the text's value in its place", (_, message) => {
    const text = messageText(message);
    // The same value as the message serialised whole: JsonText stands for its value.
    expect(JSON.parse(text)).toEqual(JSON.parse(JSON.stringify(message)));
  });

  it("sends a batch's JSON text to the host as it is", async () => {
    const sent = installHost(async () => JSON.stringify({ ok: true, value: null }));
    const json = '[{"sql":"SELECT ?","params":[1]}]';
    await invokeService("sql", "batch", { db: "d", statements: new JsonText(json) });
    expect(sent[0]).toContain(`"statements":${json}`);
    expect(JSON.parse(sent[0])).toEqual({ kind: "service", service: "sql", operation: "batch", args: { db: "d", statements: JSON.parse(json) } });
  });
});
