// The system's Chromium for browser tests, driven through playwright-core: the
// Debian build at a fixed path with everything that would reach the network
// switched off, so a test talks to nobody but the loopback pages it serves.
import { chromium, type BrowserContext, type LaunchOptions } from "playwright-core";

type PersistentOptions = NonNullable<Parameters<typeof chromium.launchPersistentContext>[1]>;

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** How every browser test starts Chromium (`chromium.launch` makes its own fresh profile). */
export const chromiumLaunchOptions: LaunchOptions = {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: CHROMIUM_FLAGS,
};

/** Chromium on the fresh profile folder `userDataDir`, with `options` such as the viewport. */
export function launchChromium(
  userDataDir: string,
  options: Omit<PersistentOptions, keyof LaunchOptions> = {},
): Promise<BrowserContext> {
  return chromium.launchPersistentContext(userDataDir, { ...chromiumLaunchOptions, ...options });
}
