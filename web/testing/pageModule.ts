// A module of the application bundled by Vite into one script a browser test adds
// to its page, where it puts the module's exports on `window[name]`.
import { fileURLToPath } from "node:url";
import { build, type Rolldown } from "vite";

/** The module at `entry` (a file URL) as one script exposing its exports as `window[name]`. */
export async function bundleForPage(entry: URL, name: string): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: fileURLToPath(entry), formats: ["iife"], name },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  return outputs[0].output[0].code;
}
