import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const pkg = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")) as { version: string };

// The web application is built into dist/ and embedded into the host executable.
export default defineConfig({
  root: "web",
  base: "./",
  plugins: [react()],
  define: {
    __APP_VERSION__: JSON.stringify(pkg.version),
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    // Vite's 500 kB warning is about pages fetched over a network; these files are read
    // from the program's own memory. The limit stays, above the application's main chunk
    // (about 570 kB), to tell when a change makes a chunk grow well past what it is.
    chunkSizeWarningLimit: 800,
    rollupOptions: {
      // The camera reader (its zxing-cpp WebAssembly included) is part of every
      // build, loaded by the screens that use it when the camera is switched on.
      input: { index: fileURLToPath(new URL("./web/index.html", import.meta.url)), camera: fileURLToPath(new URL("./web/devices/camera.ts", import.meta.url)) },
      preserveEntrySignatures: "exports-only",
    },
  },
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
});
