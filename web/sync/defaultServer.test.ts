import { describe, expect, it } from "vitest";
import { defaultServerUrl } from "./defaultServer";

describe("defaultServerUrl", () => {
  it.each([
    { env: { VITE_VARU_SERVER_URL: "http://127.0.0.1:9999", DEV: false }, url: "http://127.0.0.1:9999" },
    { env: { VITE_VARU_SERVER_URL: "", DEV: true }, url: "http://127.0.0.1:8787" },
    { env: { DEV: true }, url: "http://127.0.0.1:8787" },
    { env: { DEV: false }, url: "https://nuvem.varu.com.br" },
  ])("offers $url for $env", ({ env, url }) => {
    expect(defaultServerUrl(env)).toBe(url);
  });
});
