// Layering checks over the web application's sources: SQL text lives in the
// stores under web/data, never in the domain.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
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
