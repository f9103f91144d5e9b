// The program's version for the tests, read from its one source, package.json (the
// Vite and Vitest configurations and CMake read the same field).
import { readFileSync } from "node:fs";

const packageJson = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8")) as { version: string };

export const appVersion: string = packageJson.version;

/** The version one patch above `version` ("1.0.10" -> "1.0.11"), as test builds announce it. */
export function nextPatchVersion(version: string): string {
  const match = /^(\d+)\.(\d+)\.(\d+)/.exec(version);
  if (!match) throw new Error(`version ${version} is not major.minor.patch`);
  return `${match[1]}.${match[2]}.${Number(match[3]) + 1}`;
}
