// The local development cloud: an in-memory stand-in for the store's cloud API.
export { DevCloud, API_PREFIX, DEFAULT_ORIGINS, type DevCloudOptions, type LoggedRequest, type Terminal } from "./cloud";
export { devCloudFetch } from "./inProcessFetch";
export { startDevCloudServer, type RunningDevCloud } from "./server";
export { pinHash } from "./pinHash";
