// The server address the pairing form offers by default.

/** The store's cloud service. */
export const productionServerUrl = "https://nuvem.varu.com.br";

/** The local development cloud (tools/devcloud) on its default port. */
export const devCloudServerUrl = "http://127.0.0.1:8787";

/**
 * VITE_VARU_SERVER_URL when the build sets it; else the local development cloud in
 * development builds (the Vite dev server) and the store's cloud in release builds.
 */
export function defaultServerUrl(env: { VITE_VARU_SERVER_URL?: string; DEV?: boolean } = import.meta.env): string {
  const configured = env.VITE_VARU_SERVER_URL;
  if (typeof configured === "string" && configured !== "") return configured;
  return env.DEV ? devCloudServerUrl : productionServerUrl;
}
