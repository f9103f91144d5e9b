// Bundled by the hardware end-to-end run and injected into the real host's page:
// the hardware test dialog as the cash menu opens it (readings kept by the screen,
// codes of a keyboard-wedge burst taken from the keyboard as the sale screen takes
// them, the actions over the real bridge), and the camera reader's detector loaded
// from the program's own embedded assets.
import { useEffect, useMemo } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import type { CodeDetector } from "../../web/devices/camera";
import type { PrinterSettings } from "../../web/devices/printing/printerSettings";
import type { ScaleDevice } from "../../web/devices/scale";
import { ean13Picture, qrPicture, type Picture } from "../../web/devices/testing/fakeVideo";
import { WedgeDetector } from "../../web/devices/wedge";
import { ModalFrame } from "../../web/screens/components/ModalFrame";
import { HARDWARE_TEST_TITLE, HardwareTestDialog } from "../../web/screens/HardwareTestDialog";
import { hardwareTestActions, useHardwareReadings } from "../../web/screens/hardwareTestActions";

interface Devices {
  printer?: PrinterSettings;
  scaleDevice?: ScaleDevice;
}

function Harness({ devices }: { devices: Devices }) {
  const { readings, addScanned, addTyped } = useHardwareReadings();
  useEffect(() => {
    const detector = new WedgeDetector();
    const onKey = (event: KeyboardEvent) => {
      const code = detector.feed(event.key, event.timeStamp);
      if (!code) return;
      event.preventDefault();
      event.stopPropagation();
      // The burst's characters went into the focused field before the reader's Enter.
      const focused = document.activeElement;
      if (focused instanceof HTMLInputElement && focused.value.endsWith(code.code)) focused.value = focused.value.slice(0, -code.code.length);
      addScanned(code);
    };
    document.addEventListener("keydown", onKey, { capture: true });
    return () => document.removeEventListener("keydown", onKey, { capture: true });
  }, [addScanned]);
  // The scale peer's unsteady answers are asked again quickly here; the protocol's own pauses are tested elsewhere.
  const actions = useMemo(() => hardwareTestActions({ ...devices, readOptions: { retries: 2, intervalMs: 50 } }), [devices]);
  return (
    <ModalFrame title={HARDWARE_TEST_TITLE} onClose={() => undefined}>
      <HardwareTestDialog readings={readings} onTyped={addTyped} {...actions} />
    </ModalFrame>
  );
}

let root: Root | null = null;

/** Shows the dialog with these devices; a second call keeps the dialog and its readings. */
async function mount(devices: Devices): Promise<string> {
  if (!root) {
    const element = document.createElement("div");
    document.body.append(element);
    const old = document.getElementById("root");
    if (old) old.style.display = "none";
    root = createRoot(element);
  }
  // Drawn before answering: a press right after must reach the actions of these devices.
  flushSync(() => root!.render(<Harness devices={devices} />));
  return "shown";
}

async function view(): Promise<{ rows: string[][]; scale: string | null; printer: string | null; focused: string; text: string }> {
  const status = (name: string) => document.querySelector(`[role="status"][aria-label="${name}"]`)?.textContent ?? null;
  const focused = document.activeElement;
  return {
    rows: [...document.querySelectorAll(".hardware-test tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? "")),
    scale: status("Leitura da balança"),
    printer: status("Resultado da impressora"),
    focused: focused?.getAttribute("aria-label") ?? focused?.tagName ?? "",
    text: document.querySelector('[role="dialog"]')?.textContent ?? "",
  };
}

function imageData(picture: Picture): ImageData {
  const rgba = new Uint8ClampedArray(picture.width * picture.height * 4);
  picture.luma.forEach((y, i) => rgba.set([y, y, y, 255], i * 4));
  return new ImageData(rgba, picture.width, picture.height);
}

/**
 * Loads the camera module the program ships (`assets/<camera chunk>`) from the
 * page's own origin, asks it for a detector and decodes an EAN-13 and a QR picture.
 */
async function cameraDetects(
  chunk: string,
  wasm: string,
): Promise<{ platform: boolean; wasmType: string | null; codes: string[]; loadMs: number; detectMs: number[] }> {
  const served = await fetch(new URL(`assets/${wasm}`, location.href));
  const start = performance.now();
  const camera = (await import(/* @vite-ignore */ new URL(`assets/${chunk}`, location.href).href)) as typeof import("../../web/devices/camera");
  const detector: CodeDetector = await camera.createBarcodeDetector();
  const loadMs = performance.now() - start;
  const codes: string[] = [];
  const detectMs: number[] = [];
  for (const picture of [ean13Picture(640, 360, "7891000100103", 3), qrPicture(640, 360, "VENDA:0199a3b4-c5d6-7000-8000-000000000001", 6)]) {
    const begin = performance.now();
    const found = await detector.detect(imageData(picture) as unknown as HTMLVideoElement);
    detectMs.push(Math.round(performance.now() - begin));
    codes.push(...found.map((code) => code.rawValue));
  }
  return { platform: "BarcodeDetector" in globalThis, wasmType: served.headers.get("content-type"), codes, loadMs: Math.round(loadMs), detectMs };
}

(globalThis as Record<string, unknown>).varuHardware = { mount, view, cameraDetects };
