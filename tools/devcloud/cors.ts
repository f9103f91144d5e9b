// Cross-origin rules for the register's page, which runs on the host's own scheme
// (or on the Vite dev server) and sends a preflight for its custom headers.
import type { DevRequest, DevResponse } from "./exchange";

/** Listed one by one: a wildcard is not honoured together with the authorization header. */
export const ALLOWED_HEADERS = "authorization, content-type, x-varu-version";
export const ALLOWED_METHODS = "GET, POST, OPTIONS";

export function isPreflight(request: DevRequest): boolean {
  return request.method === "OPTIONS";
}

export function corsHeaders(origin: string): Record<string, string> {
  return { "access-control-allow-origin": origin, vary: "Origin" };
}

export function preflightAnswer(request: DevRequest, origins: Set<string>): DevResponse {
  const origin = request.headers.origin;
  if (!origin || !origins.has(origin)) return { status: 403, headers: { vary: "Origin" }, body: "" };
  return {
    status: 204,
    headers: {
      ...corsHeaders(origin),
      "access-control-allow-methods": ALLOWED_METHODS,
      "access-control-allow-headers": ALLOWED_HEADERS,
      "access-control-max-age": "600",
      // Chromium asks before a page reaches a loopback address from a less private one.
      ...(request.headers["access-control-request-private-network"] === "true" ? { "access-control-allow-private-network": "true" } : {}),
    },
    body: "",
  };
}
