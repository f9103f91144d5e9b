// Bundles a page script of an end-to-end run (a .tsx that drives the application
// inside the real host's page) into one script to inject.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { build, type Plugin } from "esbuild";

const version = (JSON.parse(readFileSync(resolve("package.json"), "utf8")) as { version: string }).version;

const define = { __APP_VERSION__: JSON.stringify(version), "process.env.NODE_ENV": '"production"' };

/**
 * `import W from "./x.worker?worker&inline"` as Vite builds it for the application: a
 * class whose instances are workers running the module, bundled into the page's script.
 */
export const inlineWorkers: Plugin = {
  name: "inline-workers",
  setup(plugin) {
    plugin.onResolve({ filter: /\?worker&inline$/ }, ({ path, resolveDir }) => ({
      path: resolve(resolveDir, `${path.replace(/\?worker&inline$/, "")}.ts`),
      namespace: "inline-worker",
    }));
    plugin.onLoad({ filter: /.*/, namespace: "inline-worker" }, async ({ path }) => {
      const worker = await build({ entryPoints: [path], bundle: true, format: "iife", write: false, target: "es2022", logLevel: "silent", define });
      const code = JSON.stringify(worker.outputFiles[0].text);
      return {
        contents:
          `const url = URL.createObjectURL(new Blob([${code}], { type: "text/javascript" }));\n` +
          "export default class { constructor() { return new Worker(url); } }",
        loader: "js",
      };
    });
  },
};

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
    define,
    plugins: [inlineWorkers],
  });
  return out.outputFiles[0].text;
}
