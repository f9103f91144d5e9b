// Which system the register runs on, for the few defaults that differ between them:
// the web view's user agent names Windows there (WebView2); any other system is taken
// as Linux (WebKitGTK).

export type HostSystem = "windows" | "linux";

export function hostSystem(userAgent: string = globalThis.navigator?.userAgent ?? ""): HostSystem {
  return /\bWindows\b/.test(userAgent) ? "windows" : "linux";
}
