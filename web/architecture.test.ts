// Layering checks over the web application's sources: SQL text lives in the
// stores under web/data, never in the domain; no module imports itself back
// through a chain of others; and every import goes down the folders' layers.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const WEB = fileURLToPath(new URL(".", import.meta.url));

function sourcesUnder(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourcesUnder(path);
    return /\.(ts|tsx)$/.test(entry.name) ? [path] : [];
  });
}

/** SQL statements and the `sql` field of a statement object. */
const SQL_TEXT =
  /\b(SELECT\s+(\*|[\w.]+\s*(,|AS\b|FROM\b)|COUNT\(|COALESCE\(|EXISTS\b|DISTINCT\b)|INSERT\s+(OR\s+\w+\s+)?INTO\b|UPDATE\s+\w+\s+SET\b|DELETE\s+FROM\b|CREATE\s+(TABLE|INDEX|TRIGGER)\b|PRAGMA\s+\w)|\bsql\s*:/;

describe("web/domain", () => {
  it("holds no SQL text outside its tests: the stores under web/data do", () => {
    const offending = sourcesUnder(join(WEB, "domain"))
      .filter((path) => !/\.test\.tsx?$/.test(path))
      .filter((path) => SQL_TEXT.test(readFileSync(path, "utf8")))
      .map((path) => relative(WEB, path));
    expect(offending).toEqual([]);
  });

  it("the check recognises the statements it looks for", () => {
    const cases = [
      "SELECT id, name FROM operator",
      "SELECT * FROM sale_hold",
      "SELECT COUNT(*) AS n FROM sale_hold",
      "INSERT OR REPLACE INTO stock (product_id) VALUES (?)",
      "UPDATE product SET pending_upload = 1",
      "DELETE FROM product_serial",
      '{ sql: "x", params: [] }',
    ];
    expect(cases.filter((text) => !SQL_TEXT.test(text))).toEqual([]);
    expect(SQL_TEXT.test("Selecione o item para devolver")).toBe(false);
  });
});

/** The relative module names a source imports or re-exports, statically or with `import()`. */
const RELATIVE_IMPORT = /\b(?:from|import)\s*\(?\s*["'](\.{1,2}\/[^"']*)["']/g;

/** The source file a relative module name resolves to, as the bundler finds it; null outside the sources. */
function resolveImport(from: string, name: string, isSource: (path: string) => boolean): string | null {
  const base = resolve(dirname(from), name);
  const candidates = [base, base + ".ts", base + ".tsx", join(base, "index.ts"), join(base, "index.tsx")];
  return candidates.find((path) => /\.tsx?$/.test(path) && isSource(path)) ?? null;
}

/** Each source's relative imports, resolved to source files. */
function importGraph(sources: readonly string[], read: (path: string) => string): Map<string, string[]> {
  const known = new Set(sources);
  return new Map(
    sources.map((path) => [
      path,
      [...read(path).matchAll(RELATIVE_IMPORT)].flatMap((match) => resolveImport(path, match[1], (candidate) => known.has(candidate)) ?? []),
    ]),
  );
}

/**
 * The import circles of a graph: its strongly connected components of more than one
 * module, and any module that imports itself (Tarjan's algorithm). Each circle is
 * listed sorted, as names relative to `root`.
 */
function importCircles(graph: ReadonlyMap<string, readonly string[]>, root: string): string[][] {
  let counter = 0;
  const order = new Map<string, number>();
  const lowest = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const circles: string[][] = [];
  const visit = (module: string) => {
    order.set(module, counter);
    lowest.set(module, counter);
    counter++;
    stack.push(module);
    onStack.add(module);
    for (const next of graph.get(module) ?? []) {
      if (!order.has(next)) {
        visit(next);
        lowest.set(module, Math.min(lowest.get(module)!, lowest.get(next)!));
      } else if (onStack.has(next)) {
        lowest.set(module, Math.min(lowest.get(module)!, order.get(next)!));
      }
    }
    if (lowest.get(module) !== order.get(module)) return;
    const component: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      component.push(member);
    } while (member !== module);
    if (component.length > 1 || (graph.get(module) ?? []).includes(module)) {
      circles.push(component.map((path) => relative(root, path)).sort());
    }
  };
  for (const module of graph.keys()) if (!order.has(module)) visit(module);
  return circles;
}

describe("web imports", () => {
  it("form no circle: no module reaches itself through its imports", () => {
    const graph = importGraph(sourcesUnder(WEB), (path) => readFileSync(path, "utf8"));
    expect(importCircles(graph, WEB)).toEqual([]);
  });

  it("the check finds the circles it looks for", () => {
    const root = join(WEB, "screens");
    const at = (name: string) => join(root, name);
    const texts: Record<string, string> = {
      [at("a.ts")]: 'import { b } from "./b";\nexport const a = 1;',
      [at("b.tsx")]: 'import type { A } from "./c";',
      [at("c/index.ts")]: 'export { a } from "../a";',
      [at("d.ts")]: 'const load = () => import("./d");',
      [at("e.ts")]: 'import "./a";',
    };
    const graph = importGraph(Object.keys(texts), (path) => texts[path]);
    expect(importCircles(graph, root)).toEqual([["a.ts", "b.tsx", "c/index.ts"], ["d.ts"]]);
  });
});

/**
 * The folders of web/, bottom first: a module imports only its own folder and the
 * folders before it. "." is the files at web/ itself (the entry points).
 */
const WEB_LAYERS = [
  "testing", // test tools: Chromium, the page bundler, seeded randomness
  "styles", // the style sheets and the brand theme's values
  "shell", // the bridge to the C++ host: commands, services, events, windows
  "records", // shapes of stored and wire records and their field rules
  "data", // SQLite stores, kv, outbox, migrations, the host's SQL connection
  "sync", // cloud clients and the sync cycle
  "domain", // the rules: sale, cash, payments, returns, catalogue, customers, operators
  "fiscal", // NFC-e documents and contingency
  "devices", // printers, scale, scanners, TEF, tones
  "payments", // PIX codes and charges the cloud left without a sale
  "update", // start-up of the program and its updates
  "checkout", // finishing, cancelling and carrying a sale across stores, devices and the cloud
  "app", // the settings and the session state every screen reads
  "screens", // React screens
  ".", // the entry points: main.tsx, bootstrap.tsx
];

/** The folders of web/screens, bottom first, under the same rule; "." is the files at web/screens itself. */
const SCREEN_LAYERS = ["components", "display", ".", "payment", "sale", "root", "testing"];

/** The layer of a module under `root`: its first folder there, or "." for a file of `root` itself. */
function layerOf(root: string, path: string): string {
  const parts = relative(root, path).split("/");
  return parts.length > 1 ? parts[0] : ".";
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path);

/** A file of a `testing/` folder inside the same top folder of web/ as `test`. */
function isOwnTestHelper(test: string, helper: string): boolean {
  const [testTop] = relative(WEB, test).split("/");
  const helperParts = relative(WEB, helper).split("/");
  return helperParts[0] === testTop && helperParts.slice(1, -1).includes("testing");
}

/**
 * The imports of modules under `root` that go up its layers, or from or to a folder
 * the layers do not place, as "importer → imported" relative to `root`. A test may
 * also use the test helpers of its own top folder of web/ wherever they sit (the
 * screens' helpers render the whole sale screen for a component's test). An import
 * that leaves `root` is left to the check of the layers above it.
 */
function importsAgainstLayers(graph: ReadonlyMap<string, readonly string[]>, root: string, layers: readonly string[]): string[] {
  const inside = (path: string) => !relative(root, path).startsWith("..");
  const against: string[] = [];
  for (const [module, imports] of graph) {
    if (!inside(module)) continue;
    const own = layers.indexOf(layerOf(root, module));
    for (const imported of imports.filter(inside)) {
      const rank = layers.indexOf(layerOf(root, imported));
      if (own >= 0 && rank >= 0 && rank <= own) continue;
      if (isTest(module) && isOwnTestHelper(module, imported)) continue;
      against.push(`${relative(root, module)} → ${relative(root, imported)}`);
    }
  }
  return against.sort();
}

/** The folders directly under `root`. */
function foldersOf(root: string): string[] {
  return readdirSync(root, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .sort();
}

describe("web folders", () => {
  const graph = importGraph(sourcesUnder(WEB), (path) => readFileSync(path, "utf8"));

  it("each have a place in the layers", () => {
    expect(foldersOf(WEB)).toEqual(WEB_LAYERS.filter((layer) => layer !== ".").sort());
    expect(foldersOf(join(WEB, "screens"))).toEqual(SCREEN_LAYERS.filter((layer) => layer !== ".").sort());
  });

  it("import only their own files and the layers below them, tests and test helpers too", () => {
    expect(importsAgainstLayers(graph, WEB, WEB_LAYERS)).toEqual([]);
    expect(importsAgainstLayers(graph, join(WEB, "screens"), SCREEN_LAYERS)).toEqual([]);
  });

  it("the check finds the imports that go up the layers", () => {
    const at = (name: string) => join(WEB, name);
    const texts: Record<string, string> = {
      [at("main.tsx")]: 'import { AppRoot } from "./screens/root/AppRoot";',
      [at("data/kv.ts")]: 'import type { Sale } from "../domain/sale";\nimport { id } from "./ids";',
      [at("data/ids.ts")]: 'import { cutText } from "../shell/textPieces";',
      [at("data/kv.test.ts")]: 'import { addItem } from "../domain/sale";\nimport { openTestDb } from "./testing/db";',
      [at("data/testing/db.ts")]: 'import { kvGet } from "../kv";',
      [at("data/store.test.ts")]: 'import { saleScreenSetup } from "../screens/testing/setup";',
      [at("domain/sale/index.ts")]: 'export * from "../../data/kv";',
      [at("shell/textPieces.ts")]: 'export const n = import("../main");',
      [at("extra/loose.ts")]: 'import { kvGet } from "../data/kv";',
      [at("screens/root/AppRoot.tsx")]: 'import { SaleScreen } from "../sale/SaleScreen";',
      [at("screens/sale/SaleScreen.tsx")]: 'import { PaymentScreen } from "../payment/PaymentScreen";\nimport { AppRoot } from "../root/AppRoot";',
      [at("screens/payment/PaymentScreen.tsx")]: 'import { Dialog } from "../Dialog";\nimport { SaleScreen } from "../sale/SaleScreen";',
      [at("screens/Dialog.tsx")]: 'import { PinField } from "./components/PinField";',
      [at("screens/components/PinField.tsx")]: 'import { Dialog } from "../Dialog";',
      [at("screens/components/PinField.test.tsx")]: 'import { saleScreenSetup } from "../testing/setup";',
      [at("screens/testing/setup.ts")]: 'import { SaleScreen } from "../sale/SaleScreen";',
    };
    const graph = importGraph(Object.keys(texts), (path) => texts[path]);
    expect(importsAgainstLayers(graph, WEB, WEB_LAYERS)).toEqual([
      "data/kv.test.ts → domain/sale/index.ts",
      "data/kv.ts → domain/sale/index.ts",
      "data/store.test.ts → screens/testing/setup.ts",
      "extra/loose.ts → data/kv.ts",
      "shell/textPieces.ts → main.tsx",
    ]);
    expect(importsAgainstLayers(graph, join(WEB, "screens"), SCREEN_LAYERS)).toEqual([
      "components/PinField.tsx → Dialog.tsx",
      "payment/PaymentScreen.tsx → sale/SaleScreen.tsx",
      "sale/SaleScreen.tsx → root/AppRoot.tsx",
    ]);
  });
});
