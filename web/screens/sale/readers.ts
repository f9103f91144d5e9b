// The readers that feed codes to the sale screen's routing: the keyboard wedge (with
// the not-found dialog's Enter ahead of it), the serial reader and the camera. The code
// field's own Enter is in codeField.
import { useCallback, useEffect, useState } from "react";
import type { ScannedCode, WedgeConfig } from "../../devices/wedge";
import { listenWedge } from "../../devices/wedge";
import type { SerialScannerSettings } from "../../devices/serialScanner";
import type { SaleController } from "./saleController";
import { codeFieldScan, codeInField } from "./scannedText";
import { inOwnFocus } from "../ownFocus";

function isTextInput(element: Element | null): element is HTMLInputElement | HTMLTextAreaElement {
  if (!element) return false;
  if (element.tagName === "TEXTAREA") return true;
  if (element.tagName !== "INPUT") return false;
  const type = (element as HTMLInputElement).type;
  return ["text", "search", "", "tel", "number", "password"].includes(type);
}

/** Enter under the not-found dialog, then the wedge: both on the document, in that order. */
export function useWedge(wedgeConfig: WedgeConfig, controller: SaleController): void {
  useEffect(() => {
    const { codeField } = controller;
    const onNotFoundEnter = (event: KeyboardEvent) => {
      const open = controller.dialog;
      if (event.key !== "Enter" || open?.kind !== "naoEncontrado" || open.enterAntes) return;
      const target = event.target instanceof Element ? event.target : null;
      const form = target?.closest("form");
      if (target?.closest('[role="listbox"], [role="option"]') || (form && form !== codeField.current?.form)) return;
      event.preventDefault();
      event.stopPropagation();
      controller.openDialog({ ...open, enterAntes: true });
    };
    const handle = (read: ScannedCode, event: KeyboardEvent | null) => {
      const focused = document.activeElement;
      if (inOwnFocus(focused)) return;
      const field = codeField.current;
      let scanned = read;
      let inField: string | null;
      if (event && field !== null && focused === field) {
        // The code field's whole text is the code; when it is not the reader's, Enter
        // submits it as typed. The text of codes still being routed leaves it first.
        controller.emptyCodeFields();
        const scan = codeFieldScan(field.value, read);
        if (scan === null) return;
        scanned = scan.scanned;
        inField = scan.inField;
      } else inField = isTextInput(focused) ? codeInField(focused.value, read.code) : null;
      if (event) {
        event.preventDefault();
        event.stopPropagation();
      }
      controller.lastCodeAt = performance.now();
      // The code's keys went into the focused field; the routing takes them out with the
      // change the code makes on screen, so the screen is drawn once for both.
      const typed = inField !== null && isTextInput(focused) ? { field: focused, text: focused.value, code: inField } : undefined;
      void controller.routeCode(scanned, typed);
    };
    document.addEventListener("keydown", onNotFoundEnter, { capture: true });
    const stopWedge = listenWedge(document, handle, wedgeConfig);
    return () => {
      document.removeEventListener("keydown", onNotFoundEnter, { capture: true });
      stopWedge();
    };
  }, [controller, wedgeConfig]);
}

/** Starts the serial reader when enabled; every line it reads goes to the routing. */
export function useSerialReader(serial: SerialScannerSettings | undefined, controller: SaleController): void {
  const serialEnabled = serial?.enabled === true;
  const serialPort = serial?.port ?? "";
  const serialBaud = serial?.baudRate ?? 0;
  useEffect(() => {
    if (!serialEnabled) return;
    let stop: (() => void) | null = null;
    let discarded = false;
    void controller.devices
      .startSerialScanner(
        { enabled: true, port: serialPort, baudRate: serialBaud },
        (line) => void controller.routeCode({ code: line, durationMs: 0, length: line.length }),
        (text) => {
          if (!discarded) controller.say("Leitor serial: " + text, "erro");
        },
      )
      .then((stopReader) => {
        if (discarded) stopReader();
        else stop = stopReader;
      });
    return () => {
      discarded = true;
      stop?.();
    };
  }, [controller, serialEnabled, serialPort, serialBaud]);
}

/** The dialogs a camera code may reach; with any other open the code is dropped. */
const CAMERA_DIALOGS: readonly string[] = ["hardware", "preco"];

export interface CameraReader {
  cameraOn: boolean;
  /** Turns the camera reader on or off (the cash menu's camera entry and the touch button). */
  toggleCamera(): void;
  closeCamera(): void;
  /** A camera code is routed with no dialog open, or into the hardware test or the price check; else dropped. */
  routeCameraCode(code: string): void;
}

export function useCameraReader(controller: SaleController): CameraReader {
  const [cameraOn, setCameraOn] = useState(false);
  const toggleCamera = useCallback(() => setCameraOn((on) => !on), []);
  const closeCamera = useCallback(() => setCameraOn(false), []);
  const routeCameraCode = useCallback(
    (code: string) => {
      const open: string | null = controller.dialog?.kind ?? null;
      if (open !== null && !CAMERA_DIALOGS.includes(open)) return;
      void controller.routeCode({ code, durationMs: 0, length: code.length });
    },
    [controller],
  );
  return { cameraOn, toggleCamera, closeCamera, routeCameraCode };
}
