// The transport-neutral request and answer that the route table works on,
// shared by the HTTP server and the in-process fetch function.
import type { Json } from "./sampleStore";

export interface DevRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  /** Header names in lower case. */
  headers: Record<string, string>;
  body: string;
}

export interface DevResponse {
  status: number;
  headers: Record<string, string>;
  body: string;
  /** A binary answer (a program package): sent instead of `body`. */
  bytes?: Uint8Array;
}

export function json(status: number, value: Json | object): DevResponse {
  return { status, headers: { "content-type": "application/json; charset=utf-8" }, body: JSON.stringify(value) };
}

export function errorAnswer(status: number, code: string): DevResponse {
  return json(status, { error: code });
}

export function noContent(): DevResponse {
  return { status: 204, headers: {}, body: "" };
}

export function html(status: number, text: string): DevResponse {
  return { status, headers: { "content-type": "text/html; charset=utf-8" }, body: text };
}

/** The request body as a JSON object, or null when it is not one. */
export function bodyObject(request: DevRequest): Record<string, unknown> | null {
  if (request.body === "") return null;
  try {
    const value: unknown = JSON.parse(request.body);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function isPositiveInteger(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value > 0;
}
