// Paired terminals kept across restarts of the development cloud, so a register
// stays paired. Only a SHA-256 digest of each device token is written.
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { homedir } from "node:os";
import { dirname, join } from "node:path";
import type { JsonObject } from "./sampleStore";

export interface StoredTerminal {
  id: string;
  name: string;
  tokenSha256: string;
  revoked: boolean;
  settings: JsonObject;
}

export function tokenDigest(token: string): string {
  return createHash("sha256").update(token, "utf8").digest("hex");
}

/** The default file: under $XDG_STATE_HOME (or ~/.local/state). */
export function defaultTerminalFile(): string {
  const stateHome = process.env.XDG_STATE_HOME || join(homedir(), ".local", "state");
  return join(stateHome, "varu-devcloud", "terminals.json");
}

/** The terminals stored in the file; none when it is missing or unreadable. */
export function loadTerminals(file: string): StoredTerminal[] {
  let text: string;
  try {
    text = readFileSync(file, "utf8");
  } catch {
    return [];
  }
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((t): t is StoredTerminal => t && typeof t.id === "string" && typeof t.tokenSha256 === "string") : [];
  } catch {
    return [];
  }
}

/** Replaces the file in one rename, readable by its owner only. */
export function saveTerminals(file: string, terminals: StoredTerminal[]): void {
  mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
  const temporary = file + ".tmp";
  writeFileSync(temporary, JSON.stringify(terminals, null, 2), { mode: 0o600 });
  renameSync(temporary, file);
}
