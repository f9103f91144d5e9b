// The camera in the real host under Xvfb: a GStreamer device provider built with the
// tests (build/gst-plugins) gives the machine a camera showing a QR code the test drew,
// and a microphone. The camera reader of the program's build opens that camera and reads
// the code; the host grants the camera to the application in the window main only, and
// refuses the microphone, and the camera to the customer display.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { homedir, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import QRCode from "qrcode";
import type { WebDriver } from "selenium-webdriver";
import { callShell, injectShell, openSession, preparePage, startEnvironment, waitFor, type Environment } from "./harness";
import { bundlePage } from "./pageBundle";

const plugins = resolve("build/gst-plugins");
const code = "7891000100103";

describe("the camera in the real host", { timeout: 120000 }, () => {
  let environment: Environment;
  let driver: WebDriver | undefined;
  let script = "";
  const folder = mkdtempSync(join(tmpdir(), "varu-e2e-camera-"));

  async function call(fn: string, ...args: unknown[]): Promise<unknown> {
    const settled = (await driver!.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       globalThis.varuCamera[arguments[0]](...arguments[1]).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      fn,
      args,
    )) as { ok: boolean; value?: unknown; error?: string };
    if (!settled.ok) throw new Error(`varuCamera.${fn}: ${settled.error}`);
    return settled.value;
  }

  before(async () => {
    assert.ok(existsSync(join(plugins, "libgstvarutestdevices.so")), `the test devices are built (${plugins}): run scripts/build`);
    const picture = join(folder, "codigo.png");
    await QRCode.toFile(picture, code, { scale: 6 });
    // A registry of its own: the test devices must not enter the one the other runs share.
    const registry = join(process.env.XDG_CACHE_HOME ?? join(homedir(), ".cache"), "varu-e2e", "gstreamer-registry-camera.bin");
    mkdirSync(join(registry, ".."), { recursive: true, mode: 0o700 });
    const gst = { GST_PLUGIN_PATH: plugins, GST_REGISTRY: registry };
    spawnSync("gst-inspect-1.0", ["--exists", "varutestdeviceprovider"], { env: { PATH: process.env.PATH, HOME: homedir(), ...gst }, stdio: "ignore", timeout: 120000 });
    environment = await startEnvironment({ env: { ...gst, VARU_TEST_CAMERA_IMAGE: picture } });
    driver = await openSession(environment);
    await preparePage(driver, environment);
    script = await bundlePage("tests/e2e/page-camera.ts");
    await driver.executeScript(script);
  });

  after(async () => {
    await driver?.quit().catch(() => undefined);
    await environment?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  it("opens the camera reader on the machine's camera and reads the code it shows", async () => {
    const chunk = readdirSync(resolve("dist/assets")).find((name) => /^camera-.*\.js$/.test(name));
    assert.ok(chunk, "the build carries the camera module");
    assert.deepEqual(await call("readCode", chunk), { code, camera: "Varu test camera" });
  });

  it("refuses the microphone and the screen, alone or with the camera, in main", async () => {
    const cases: [string, MediaStreamConstraints, string][] = [
      ["the camera", { video: true }, "permitido"],
      ["the microphone", { audio: true }, "NotAllowedError"],
      ["the camera with the microphone", { video: true, audio: true }, "NotAllowedError"],
    ];
    for (const [what, constraints, expected] of cases) assert.equal(await call("ask", constraints), expected, what);
    const screen = await driver!.executeAsyncScript(`const done = arguments[arguments.length - 1];
      navigator.mediaDevices.getDisplayMedia ? navigator.mediaDevices.getDisplayMedia({ video: true }).then(() => done("permitido"), (e) => done(e.name)) : done("ausente");`);
    assert.notEqual(screen, "permitido", "the screen");
  });

  it("refuses the camera to the customer display", async () => {
    const mainHandle = await driver!.getWindowHandle();
    const created = await callShell(driver!, "createWindow", { label: "cliente", url: "index.html?display=1", title: "Varu · Cliente", width: 800, height: 600 });
    assert.equal(created.ok, true, JSON.stringify(created));
    const clienteHandle = await waitFor("the cliente window", async () => (await driver!.getAllWindowHandles()).find((handle) => handle !== mainHandle));
    await driver!.switchTo().window(clienteHandle);
    await waitFor("the cliente page", async () => ((await driver!.getCurrentUrl()) === "varu://localhost/index.html?display=1" ? true : undefined));
    await driver!.executeScript(script);
    assert.equal(await call("ask", { video: true }), "NotAllowedError");
    await driver!.switchTo().window(mainHandle);
    await injectShell(driver!, environment);
  });
});
