// Layering checks over the web application's sources: SQL text lives in the
// stores under web/data, never in the domain, and no module imports itself back
// through a chain of others.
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
