import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { appVersion } from "./config/version";

export default defineConfig({
  plugins: [react()],
  define: { __APP_VERSION__: JSON.stringify(appVersion) },
  test: {
    include: ["web/**/*.test.{ts,tsx}", "tools/**/*.test.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 120000,
    pool: "forks",
  },
});
