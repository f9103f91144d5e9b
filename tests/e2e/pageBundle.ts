// Bundles a page script of an end-to-end run (a .tsx that drives the application
// inside the real host's page) into one script to inject. Asset imports with
// `?url` (the camera's decoder) come out as empty addresses: the injected page
// keeps its own assets, and the runs that bundle a script do not use them.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { build, type Plugin } from "esbuild";

const version = (JSON.parse(readFileSync(resolve("package.json"), "utf8")) as { version: string }).version;

const assetUrls: Plugin = {
  name: "asset-urls",
  setup(bundler) {
    bundler.onResolve({ filter: /\?url$/ }, (args) => ({ path: args.path, namespace: "asset-url" }));
    bundler.onLoad({ filter: /.*/, namespace: "asset-url" }, () => ({ contents: 'export default "";', loader: "js" }));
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
    plugins: [assetUrls],
    define: { __APP_VERSION__: JSON.stringify(version), "process.env.NODE_ENV": '"production"' },
  });
  return out.outputFiles[0].text;
}
