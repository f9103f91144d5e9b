// The server address the pairing form offers by default.
import appConfig from "../../config/app.json";

/** The store's cloud service, as the program's configuration names it. */
export const productionServerUrl: string = appConfig.cloud.serverUrl;

/** The local development cloud (tools/devcloud) on its default port. */
export const devCloudServerUrl = "http://127.0.0.1:8787";

/**
 * The address the host passed in the page's URL parameter `servidor` (it does so when
 * VARU_SERVER_URL is set, as `scripts/run` sets it for the local cloud); else
 * VITE_VARU_SERVER_URL when the web build sets it; else the local development cloud
 * under the Vite dev server and the store's cloud in every built program.
 */
export function defaultServerUrl(
  env: { VITE_VARU_SERVER_URL?: string; DEV?: boolean } = import.meta.env,
  search: string = globalThis.location?.search ?? "",
): string {
  const given = new URLSearchParams(search).get("servidor");
  if (given) return given;
  const configured = env.VITE_VARU_SERVER_URL;
  if (typeof configured === "string" && configured !== "") return configured;
  return env.DEV ? devCloudServerUrl : productionServerUrl;
}
