import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "./testing/nodeLocalDb";
import type { LocalDb } from "./localDb";
import {
  countActiveProducts,
  findProductByCode,
  findProductByInternalCodes,
  listVariants,
  productUpsertStatements,
  productsByIds,
  searchProductsByName,
} from "./productStore";
import { storableImageUrl, type CatalogProduct } from "../records/catalogProduct";
import { searchKey } from "../records/storedForms";

function product(id: string, fields: Partial<CatalogProduct> = {}): CatalogProduct {
  return { id, name: `Produto ${id}`, priceCents: 100, unit: "UN", active: true, updatedAt: 1, ...fields };
}

async function store(db: LocalDb, ...products: CatalogProduct[]) {
  await db.batch(products.flatMap(productUpsertStatements));
}

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

describe("searchKey", () => {
  it.each([
    ["Pão de Açúcar ", "pao de acucar"],
    ["  CAFÉ  ", "cafe"],
    ["Crème^brûlée`", "cremebrulee"],
    ["Ñandú", "nandu"],
    ["ARROZ^TIPO`1 ", "arroztipo1"],
    ["\tFEIJÃO \u00a0", "feijao"],
    ["Café ☕ 𝔸", "cafe ☕ 𝔸"],
  ])("%j -> %j", (text, key) => {
    expect(searchKey(text)).toBe(key);
  });
});

describe("productUpsertStatements", () => {
  it("stores every column and replaces on a later page, keeping pending_upload", async () => {
    await store(
      db,
      product("p1", {
        name: "Café Torrado",
        internalCode: "CAF1",
        priceCents: 1599,
        categoryId: "c1",
        ncm: "09012100",
        serialControl: true,
        netContent: 0.5,
        netContentUnit: "kg",
        imageUrl: "https://img/x.png",
        barcodes: [{ code: "7891000100103", quantity: 1 }],
      }),
    );
    await db.execute("UPDATE product SET pending_upload = 1 WHERE id = 'p1'");
    await store(db, product("p1", { name: "Café Moído", priceCents: 1799, updatedAt: 2, barcodes: [{ code: "B2", quantity: 6 }] }));
    const [row] = await db.select("SELECT * FROM product WHERE id = 'p1'");
    expect(row).toMatchObject({
      name: "Café Moído",
      name_search: "cafe moido",
      internal_code: null,
      price_cents: 1799,
      active: 1,
      updated_at: 2,
      serial_control: 0,
      net_content: null,
      image_url: null,
      pending_upload: 1,
    });
    expect(await db.select("SELECT code, product_id, quantity FROM product_barcode")).toEqual([{ code: "B2", product_id: "p1", quantity: 6 }]);
  });

  it("moves a barcode held by another product to the one stored", async () => {
    await store(db, product("a", { barcodes: [{ code: "X", quantity: 1 }] }));
    await store(db, product("b", { barcodes: [{ code: "X", quantity: 1 }] }));
    expect((await findProductByCode(db, "X"))?.id).toBe("b");
  });

  it.each([
    ["http://loja/a.png", "http://loja/a.png"],
    ["HTTPS://loja/a.png", "HTTPS://loja/a.png"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["Data:Image/jpeg;base64,AA", "Data:Image/jpeg;base64,AA"],
    ["javascript:alert(1)", null],
    ["data:text/html,<b>x</b>", null],
    ["ftp://loja/a.png", null],
    ["/a.png", null],
    [" https://loja/a.png", null],
    [null, null],
  ])("imageUrl %j is stored as %j", async (url, expected) => {
    expect(storableImageUrl(url)).toBe(expected);
    await store(db, product("p", { imageUrl: url }));
    expect((await productsByIds(db, ["p"]))[0].imageUrl).toBe(expected);
  });
});

describe("findProductByCode", () => {
  beforeEach(async () => {
    await store(
      db,
      product("beer", {
        internalCode: "BEER",
        barcodes: [
          { code: "7891000100103", quantity: 1 },
          { code: "17891000100100", quantity: 12 },
        ],
      }),
      product("old", { active: false, barcodes: [{ code: "7890000000001", quantity: 1 }] }),
      product("new", { internalCode: "7890000000001" }),
      // A barcode of one product that is another's internal code: the barcode wins.
      product("shadow", { internalCode: "17891000100100" }),
    );
  });

  it.each([
    ["17891000100100", "beer", 12],
    ["7891000100103", "beer", 1],
    ["BEER", "beer", 1],
    ["7890000000001", "new", 1],
  ])("%s finds %s with packQuantity %d", async (code, id, pack) => {
    const found = await findProductByCode(db, code);
    expect(found).toMatchObject({ id, packQuantity: pack });
  });

  it("finds nothing for an unknown, untrimmed or inactive-only code", async () => {
    expect(await findProductByCode(db, "000")).toBeNull();
    expect(await findProductByCode(db, " BEER")).toBeNull();
    await store(db, product("new", { active: false, internalCode: "7890000000001" }));
    expect(await findProductByCode(db, "7890000000001")).toBeNull();
  });

  it("answers the whole ProductInfo", async () => {
    expect(await findProductByCode(db, "BEER")).toEqual({
      id: "beer",
      name: "Produto beer",
      internalCode: "BEER",
      priceCents: 100,
      unit: "UN",
      categoryId: null,
      serialControl: 0,
      variantLabel: null,
      imageUrl: null,
      hasVariants: 0,
      packQuantity: 1,
      blocked: null,
    });
  });
});

describe("findProductByInternalCodes", () => {
  it("finds one active product among the candidates", async () => {
    await store(db, product("a", { internalCode: "123" }), product("z", { internalCode: "00999", active: false }));
    expect(await findProductByInternalCodes(db, [])).toBeNull();
    expect(await findProductByInternalCodes(db, ["00123", "123"])).toMatchObject({ id: "a", packQuantity: 1 });
    expect(await findProductByInternalCodes(db, ["00999", "999"])).toBeNull();
  });
});

describe("productsByIds", () => {
  it("keeps the given order and repeats, skipping unknown and inactive ids", async () => {
    await store(db, product("a"), product("b"), product("off", { active: false }));
    const ids = (list: string[]) => productsByIds(db, list).then((ps) => ps.map((p) => p.id));
    expect(await ids(["b", "a", "x"])).toEqual(["b", "a"]);
    expect(await ids(["a", "off", "b", "a"])).toEqual(["a", "b", "a"]);
    expect(await ids([])).toEqual([]);
  });
});

describe("searchProductsByName", () => {
  beforeEach(async () => {
    await store(
      db,
      product("d", { name: "Doce de açúcar" }),
      product("c", { name: "Açúcar Cristal" }),
      product("r", { name: "Açúcar Refinado", active: false }),
      product("b", { name: "Bolo 100% integral" }),
      product("p", { name: "Pão de Açúcar" }),
    );
  });

  it("puts names beginning with the key first, then by search form", async () => {
    const names = (await searchProductsByName(db, "ACUCAR")).map((p) => p.name);
    expect(names).toEqual(["Açúcar Cristal", "Doce de açúcar", "Pão de Açúcar"]);
  });

  it("answers nothing for blanks, honours the limit and the LIKE wildcards", async () => {
    expect(await searchProductsByName(db, "   ")).toEqual([]);
    expect(await searchProductsByName(db, "açúcar", 1)).toHaveLength(1);
    expect((await searchProductsByName(db, "100%")).map((p) => p.id)).toEqual(["b"]);
    expect((await searchProductsByName(db, "p_o")).map((p) => p.id)).toEqual(["p"]);
  });
});

describe("searchProductsByName through the name index", () => {
  const names = [
    "Pão de Açúcar",
    "Açúcar Cristal 1 kg",
    "Doce de açúcar",
    "Café Torrado 500 g",
    "CAFÉ EM PÓ",
    "Cafeteira Elétrica",
    "Bolo 100% integral",
    "Bolo 100 integral",
    "Pão_de_queijo",
    "Straße Bier",
    "Smørrebrød",
    "Chá ☕ 𝔸 verde",
    "ab",
    "Abacaxi",
    "Arroz Tipo 1",
    "Arroz Integral",
    "Feijão Carioca",
  ];

  /** The search as it was before the index: every active name matched with LIKE. */
  async function scanned(text: string, limit = 20): Promise<string[]> {
    const key = searchKey(text);
    if (key === "") return [];
    const rows = await db.select<{ id: string }>(
      "SELECT p.id FROM product p WHERE p.active = 1 AND p.name_search LIKE ? " +
        "ORDER BY CASE WHEN p.name_search LIKE ? THEN 0 ELSE 1 END, p.name_search LIMIT ?",
      [`%${key}%`, `${key}%`, limit],
    );
    return rows.map((r) => r.id);
  }

  beforeEach(async () => {
    await store(db, ...names.map((name, i) => product(`n${i}`, { name, active: i !== 2 })));
    // Renamed, deleted and re-added rows: the index must follow every write.
    await store(db, product("n5", { name: "Cafeteira Italiana" }), product("n16", { name: "Feijão Preto" }));
    await db.execute("DELETE FROM product WHERE id = ?", ["n14"]);
    await store(db, product("n14", { name: "Arroz Parboilizado" }));
  });

  it.each([
    ["açúcar"],
    ["ACUCAR"],
    ["caf"],
    ["café"],
    ["ca"],
    ["a"],
    ["é"],
    ["100%"],
    ["0% i"],
    ["p_o"],
    ["_de_"],
    ["straße"],
    ["STRASSE"],
    ["smørr"],
    ["☕ 𝔸"],
    ["𝔸"],
    ["italiana"],
    ["eletrica"],
    ["preto"],
    ["carioca"],
    ["tipo 1"],
    ["parboil"],
    ["arroz"],
    ["xyz"],
    ["de "],
    ["   "],
  ])("%j answers what the scan of every name answers, in its order", async (text) => {
    const found = (await searchProductsByName(db, text)).map((p) => p.id);
    expect(found).toEqual(await scanned(text));
  });

  it("answers the scan's first names under a limit", async () => {
    for (const [text, limit] of [
      ["a", 3],
      ["ar", 2],
      ["arr", 1],
      ["caf", 1],
    ] as const) {
      expect((await searchProductsByName(db, text, limit)).map((p) => p.id)).toEqual(await scanned(text, limit));
    }
  });

  it("reads the trigram index for keys of three characters and more found inside the names", async () => {
    // An index that missed a write would lose the name here while the scan still finds it.
    await db.execute("INSERT INTO product_name_index (product_name_index) VALUES ('delete-all')");
    expect(await searchProductsByName(db, "integral")).toEqual([]);
    expect((await searchProductsByName(db, "ar")).length).toBeGreaterThan(0);
    // The names beginning with the key come from the index on name_search.
    expect((await searchProductsByName(db, "arroz")).map((p) => p.name)).toEqual(["Arroz Integral", "Arroz Parboilizado"]);
  });

  it("keeps, of more names holding the key than places are left, the first stored, shown by search form", async () => {
    await store(
      db,
      product("m1", { name: "Pão de mel" }),
      product("m2", { name: "Favo de mel", active: false }),
      product("m3", { name: "Mel Silvestre" }),
      product("m4", { name: "Bolo de mel" }),
      product("m5", { name: "Abelha: mel puro" }),
      product("m6", { name: "Chá com mel" }),
    );
    // Renamed, a product keeps its place among the stored.
    await store(db, product("m6", { name: "Amêndoa com mel" }));
    for (const [limit, ids] of [
      [1, ["m3"]],
      [3, ["m3", "m4", "m1"]],
      [4, ["m3", "m5", "m4", "m1"]],
      [5, ["m3", "m5", "m6", "m4", "m1"]],
      [20, ["m3", "m5", "m6", "m4", "m1"]],
    ] as const) {
      expect((await searchProductsByName(db, "MEL", limit)).map((p) => p.id)).toEqual(ids);
    }
    // Whenever every name holding the key fits, the answer is the scan's.
    expect((await searchProductsByName(db, "mel", 5)).map((p) => p.id)).toEqual(await scanned("mel", 5));
  });

  /** The query plan of the search for `text`, as rows of the engine's plan tree. */
  async function searchPlan(text: string): Promise<{ id: number; parent: number; detail: string }[]> {
    let query: { sql: string; params: readonly unknown[] } | null = null;
    const capturing: LocalDb = {
      ...db,
      lookup: async <T>(sql: string, params?: readonly unknown[]) => {
        query = { sql, params: params ?? [] };
        return [] as T[];
      },
    };
    await searchProductsByName(capturing, text);
    const { sql, params } = query!;
    return db.raw.prepare(`EXPLAIN QUERY PLAN ${sql}`).all(...params) as { id: number; parent: number; detail: string }[];
  }

  /** The plan rows under the row whose detail is `detail`. */
  function under(plan: { id: number; parent: number; detail: string }[], detail: string): string[] {
    const ids = new Set([plan.find((r) => r.detail === detail)!.id]);
    for (const row of plan) if (ids.has(row.parent)) ids.add(row.id);
    return plan.filter((r) => ids.has(r.parent)).map((r) => r.detail);
  }

  it.each([
    ["Arr", "SCAN i VIRTUAL TABLE INDEX"],
    ["ar", "SCAN p USING INDEX product_name_search_idx"],
  ])("searches %j in index order, sorting none of the names it passes over", async (text, elsewhere) => {
    const plan = await searchPlan(text);
    // The names beginning with the key: a range of the name_search index.
    const first = under(plan, "LEFT-MOST SUBQUERY");
    expect(first).toContain("SEARCH p USING INDEX product_name_search_idx (name_search>? AND name_search<?)");
    expect(first.filter((d) => d.includes("TEMP B-TREE"))).toEqual([]);
    // The names holding it elsewhere: in the order of the trigram index, or of the name_search index.
    const rest = under(plan, "UNION ALL");
    expect(rest[0]).toContain(elsewhere);
    expect(rest.filter((d) => d.includes("TEMP B-TREE"))).toEqual([]);
  });
});

describe("variants and counts", () => {
  it("lists active variants by label and flags the parent", async () => {
    await store(
      db,
      product("shirt"),
      product("shirt-g", { parentId: "shirt", variantLabel: "G" }),
      product("shirt-p", { parentId: "shirt", variantLabel: "P" }),
      product("shirt-m", { parentId: "shirt", variantLabel: "M", active: false }),
      product("cap"),
      product("cap-u", { parentId: "cap", variantLabel: "U", active: false }),
    );
    expect((await listVariants(db, "shirt")).map((p) => p.variantLabel)).toEqual(["G", "P"]);
    expect((await productsByIds(db, ["shirt"]))[0].hasVariants).toBe(1);
    expect(await listVariants(db, "cap")).toEqual([]);
    expect((await productsByIds(db, ["cap"]))[0].hasVariants).toBe(0);
    expect(await countActiveProducts(db)).toBe(4);
  });
});
