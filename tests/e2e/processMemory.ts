// The memory a running host holds with the web processes it started, read from
// /proc, for the start-up benchmarks' reports.
import { readFileSync, readdirSync } from "node:fs";

/** Every process below `pid`, children before their own children. */
function descendants(pid: number): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) found.push(Number(entry), ...descendants(Number(entry)));
    } catch {
      // the process ended meanwhile
    }
  }
  return found;
}

export type MemoryMeasure = "RSS" | "PSS" | "Anon";

/**
 * One measure of `pid` in kB: RSS from its status; from its smaps_rollup, PSS (shared
 * pages divided among the processes mapping them, so it moves with whatever else maps the
 * same libraries on the machine) and Anon (the anonymous pages: what the process itself
 * allocated, whatever else runs).
 */
function memoryKb(pid: number, measure: MemoryMeasure): number {
  try {
    const text = readFileSync(measure === "RSS" ? `/proc/${pid}/status` : `/proc/${pid}/smaps_rollup`, "utf8");
    const fields = { RSS: ["VmRSS"], PSS: ["Pss"], Anon: ["Anonymous"] }[measure];
    return fields.reduce((sum, field) => sum + Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0), 0);
  } catch {
    return 0;
  }
}

function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

/**
 * One line per process of `pid` and below (its name, then each measure in MB), and a
 * last line of the totals: "  web-process   RSS 120 MB, PSS 80 MB".
 */
export function memoryReport(pid: number, measures: readonly MemoryMeasure[]): string {
  const rows = [pid, ...descendants(pid)].map((each) => ({
    name: processName(each),
    kb: measures.map((measure) => memoryKb(each, measure)),
  }));
  const line = (name: string, kb: readonly number[]) =>
    `  ${name.padEnd(22)} ` + measures.map((measure, i) => `${measure} ${Math.round(kb[i] / 1024)} MB`).join(", ");
  const totals = measures.map((_, i) => rows.reduce((sum, row) => sum + row.kb[i], 0));
  return [...rows.map((row) => line(row.name, row.kb)), line("total", totals)].join("\n");
}

/** The `measure` of `pid` and every process below it, in kB. */
export function totalKb(pid: number, measure: MemoryMeasure): number {
  return [pid, ...descendants(pid)].reduce((sum, each) => sum + memoryKb(each, measure), 0);
}
