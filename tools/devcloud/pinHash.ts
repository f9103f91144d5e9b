import { pbkdf2Sync, randomBytes } from "node:crypto";

/** Iterations of every PIN hash the register's own hashing makes. */
export const PIN_ITERATIONS = 100000;

function base64NoPad(bytes: Buffer): string {
  return bytes.toString("base64").replace(/=+$/, "");
}

/**
 * The stored PIN text the register verifies: "pbkdf2$<iterations>$<salt>$<key>",
 * PBKDF2-HMAC-SHA-256 over the PIN's UTF-8 bytes, 16-byte salt, 32-byte key,
 * both in standard Base64 without the trailing "=".
 */
export function pinHash(pin: string, iterations: number = PIN_ITERATIONS, salt: Buffer = randomBytes(16)): string {
  const key = pbkdf2Sync(Buffer.from(pin, "utf8"), salt, iterations, 32, "sha256");
  return ["pbkdf2", String(iterations), base64NoPad(salt), base64NoPad(key)].join("$");
}
