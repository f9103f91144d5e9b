import { describe, expect, it } from "vitest";

import { catalogPageStatements } from "../data/catalogPage";
import { readCatalogPage } from "../records/catalogPage";
import { boundStatements, statementsFromJson } from "../data/localDb";
import { TEXT_PIECE_LENGTH } from "../shell/textPieces";
import { buildCatalogPage, buildCatalogPageFromBytes, buildCatalogPageInSlices, CatalogPageError } from "./catalogPageBuild";
import { workerPageBuilder, type PageAnswer, type PageRequest } from "./pageBuilder";

const instants = { requestedAt: 10, receivedAt: 20 };
const bytes = (text: string) => new TextEncoder().encode(text).buffer;
const product = (id: string) => ({
  id,
  name: `Produto ${id}`,
  priceCents: 100,
  unit: "UN",
  active: true,
  updatedAt: 1,
  barcodes: [{ code: `789${id}`, quantity: 1 }],
});
const page = {
  products: [...Array.from({ length: 1200 }, (_, i) => product(`p${i}`)), { ...product("bad"), priceCents: 1.5 }],
  categories: [{ id: "c1", name: "Geral" }],
  stock: [{ productId: "p1", balanceMilli: 1000 }],
  cursor: "k9",
  hasMore: true,
};

/** A worker stand-in that builds in the same thread, answering a task later as a worker would. */
function inThreadWorker(): Worker & { terminated: boolean } {
  const listeners: ((event: MessageEvent<PageAnswer>) => void)[] = [];
  const worker = {
    terminated: false,
    addEventListener: (type: string, listener: (event: MessageEvent<PageAnswer>) => void) => {
      if (type === "message") listeners.push(listener);
    },
    postMessage: ({ id, body, instants: at }: PageRequest, transfer?: Transferable[]) => {
      // The bytes are handed over, as to a real worker.
      expect(transfer).toEqual([body]);
      setTimeout(() => {
        let data: PageAnswer;
        const tell = (answer: PageAnswer) => listeners.forEach((listener) => listener({ data: answer } as MessageEvent<PageAnswer>));
        try {
          data = { id, page: buildCatalogPageFromBytes(body, at, (head) => tell({ id, head })) };
        } catch (error) {
          data = { id, error: (error as Error).message, pageError: error instanceof CatalogPageError };
        }
        tell(data);
      }, 0);
    },
    terminate: () => void (worker.terminated = true),
  };
  return worker as unknown as Worker & { terminated: boolean };
}

describe("building a catalogue page from its text", () => {
  it("gives the statements of catalogPageStatements as JSON text, with the page's cursor and counts", async () => {
    const expected = catalogPageStatements(readCatalogPage(page), instants);
    const built = buildCatalogPage(JSON.stringify(page), instants);
    expect(statementsFromJson(built.statementsJson)).toEqual(JSON.parse(JSON.stringify(boundStatements(expected.statements))));
    // The text comes in pieces the host can take one at a time.
    expect(built.statementsJson.length).toBeGreaterThan(1);
    expect(Math.max(...built.statementsJson.map((piece) => piece.length))).toBeLessThanOrEqual(TEXT_PIECE_LENGTH);
    expect({ ...built, statementsJson: [] }).toEqual({
      cursor: "k9",
      hasMore: true,
      statementsJson: [],
      products: 1200,
      refused: [expect.objectContaining({ kind: "produto" })],
      total: null,
      operators: false,
    });
    let pauses = 0;
    let headAfter = -1;
    const sliced = await buildCatalogPageInSlices(
      JSON.stringify(page),
      instants,
      async () => void pauses++,
      () => (headAfter = pauses),
    );
    expect(pauses).toBeGreaterThanOrEqual(3);
    expect(headAfter).toBe(0);
    // Slices write the same rows; the statements differ only in how the rows are grouped.
    expect({ ...sliced, statementsJson: [] }).toEqual({ ...built, statementsJson: [] });
  });

  it.each([
    ["{}", "página do catálogo com dados inválidos (products: ausente inválido; categories: ausente inválido; cursor: ausente inválido)"],
    ["not json", "página do catálogo não é JSON"],
    ['{"products":[],"cursor":"k"}', "página do catálogo com dados inválidos (categories: ausente inválido)"],
    ["null", "página do catálogo com dados inválidos (registro: null inválido)"],
  ])("refuses %j with a CatalogPageError", (text, message) => {
    expect(() => buildCatalogPage(text, instants)).toThrow(new CatalogPageError(message));
  });

  it("in a worker, answers each build to its caller and a refused page as a CatalogPageError", async () => {
    const worker = inThreadWorker();
    const builder = workerPageBuilder(worker);
    const second = { ...page, products: [product("x")], cursor: "k10", hasMore: false };
    const told: string[] = [];
    const [a, b, refused] = await Promise.allSettled([
      builder
        .build(bytes(JSON.stringify(page)), instants, (head) => told.push(`head ${head.cursor} ${head.hasMore}`))
        .then((built) => {
          told.push(`page ${built.cursor}`);
          return built;
        }),
      builder.build(bytes(JSON.stringify(second)), instants),
      builder.build(bytes("{}"), instants),
    ]);
    expect(a.status === "fulfilled" && [a.value.cursor, a.value.products]).toEqual(["k9", 1200]);
    expect(b.status === "fulfilled" && [b.value.cursor, b.value.products, b.value.hasMore]).toEqual(["k10", 1, false]);
    expect(refused.status === "rejected" && refused.reason).toBeInstanceOf(CatalogPageError);
    // The head comes first: the pull requests the next page before this one is built.
    expect(told).toEqual(["head k9 true", "page k9"]);
    const waiting = builder.build(bytes(JSON.stringify(page)), instants);
    builder.close();
    await expect(waiting).rejects.toThrow("a sincronização do catálogo terminou");
    expect(worker.terminated).toBe(true);
  });
});
