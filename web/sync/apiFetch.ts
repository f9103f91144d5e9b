// The common request of every cloud call: JSON over HTTP with the register's headers.
import { kvGet, kvKeys } from "../data/kv";
import type { LocalDb } from "../data/localDb";
import { ApiError } from "./apiError";
import { frontendVersion } from "./frontendVersion";

/** Every cloud function takes the database and the platform's HTTP request function. */
export interface CloudContext {
  db: LocalDb;
  fetch: typeof fetch;
}

export interface ApiRequest {
  method?: string;
  /** The JSON text of the request body. */
  body?: string;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

/** The stored pairing: base address and device token, both present and not empty. */
export interface Pairing {
  serverUrl: string;
  deviceToken: string;
}

/** Reads the pairing at the moment of the call; null when either value is missing or empty. */
export async function readPairing(db: LocalDb): Promise<Pairing | null> {
  const serverUrl = await kvGet(db, kvKeys.serverUrl);
  const deviceToken = await kvGet(db, kvKeys.deviceToken);
  return serverUrl && deviceToken ? { serverUrl, deviceToken } : null;
}

/** The pairing, or the ApiError (0, "not-paired") before anything is sent. */
export async function requirePairing(db: LocalDb): Promise<Pairing> {
  const pairing = await readPairing(db);
  if (!pairing) throw new ApiError(0, "not-paired");
  return pairing;
}

export function bearer(pairing: Pairing): Record<string, string> {
  return { authorization: "Bearer " + pairing.deviceToken };
}

/** Header names are case-insensitive: a caller's header replaces a default of the same name. */
function mergeHeaders(...sets: (Record<string, string> | undefined)[]): Record<string, string> {
  const merged: Record<string, string> = {};
  for (const set of sets) for (const [name, value] of Object.entries(set ?? {})) merged[name.toLowerCase()] = value;
  return merged;
}

function errorCode(body: unknown): string {
  const code = body !== null && typeof body === "object" ? (body as { error?: unknown }).error : undefined;
  return typeof code === "string" && code !== "" ? code : "erro";
}

/**
 * Sends one request and answers the parsed JSON body. A body that cannot be read
 * or parsed (an empty one included) counts as the empty object; a status outside
 * 200-299 fails with ApiError (status, the body's `error` or "erro").
 */
export async function apiFetch<T = unknown>(send: typeof fetch, url: string, request: ApiRequest = {}): Promise<T> {
  return parsedOrEmpty(await apiFetchText(send, url, request)) as T;
}

/**
 * The same request, answering the body's text as it came (a body that cannot be read
 * counts as the empty text): for a body parsed elsewhere, such as a catalogue page
 * parsed off the page's thread. Fails as `apiFetch` fails.
 */
export async function apiFetchText(send: typeof fetch, url: string, request: ApiRequest = {}): Promise<string> {
  const response = await send(url, {
    method: request.method ?? "GET",
    headers: mergeHeaders({ "content-type": "application/json", "x-varu-version": frontendVersion }, request.headers),
    ...(request.body !== undefined ? { body: request.body } : {}),
    ...(request.signal ? { signal: request.signal } : {}),
  });
  let text = "";
  try {
    text = await response.text();
  } catch (error) {
    // An aborted request stays a failure even when the abort lands while the body is read.
    if (request.signal?.aborted) throw error;
  }
  if (response.status < 200 || response.status > 299) throw new ApiError(response.status, errorCode(parsedOrEmpty(text)));
  return text;
}

function parsedOrEmpty(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

/** A call of a paired register: the stored base address followed by the path, with the bearer token. */
export async function authedApiFetch<T = unknown>(context: CloudContext, path: string, request: ApiRequest = {}): Promise<T> {
  const pairing = await requirePairing(context.db);
  return apiFetch<T>(context.fetch, pairing.serverUrl + path, { ...request, headers: mergeHeaders(request.headers, bearer(pairing)) });
}

/** A JSON POST body. */
export function post(body: unknown): ApiRequest {
  return { method: "POST", body: JSON.stringify(body) };
}
