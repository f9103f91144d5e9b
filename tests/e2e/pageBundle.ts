// Bundles a page script of an end-to-end run (a .tsx that drives the application
// inside the real host's page) into one script to inject.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { build } from "esbuild";

const version = (JSON.parse(readFileSync(resolve("package.json"), "utf8")) as { version: string }).version;

export async function bundlePage(entry: string): Promise<string> {
  const out = await build({
    entryPoints: [resolve(entry)],
    bundle: true,
    format: "iife",
    write: false,
    target: "es2022",
    jsx: "automatic",
    logLevel: "silent",
    // The camera's detector module is loaded by the built application only; these runs do not read with it.
    loader: { ".wasm": "empty" },
    define: { __APP_VERSION__: JSON.stringify(version), "process.env.NODE_ENV": '"production"' },
  });
  return out.outputFiles[0].text;
}
