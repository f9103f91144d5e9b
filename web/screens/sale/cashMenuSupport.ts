// What the cash menu's entries use of the sale screen: the camera, the hardware
// test's readings, the printing operations and the customer benefits offer. The
// screen provides it around its dialogs; a menu dialog reads it with
// `useContext(CashMenuContext)`.
import { createContext } from "react";
import type { HardwareReading } from "../HardwareTestDialog";
import type { SalePrinting } from "./salePrinting";

export interface CashMenuSupport extends SalePrinting {
  cameraOn: boolean;
  toggleCamera(): void;
  /** Readings of this mount, newest first; scanned codes join them while the hardware test is open. */
  hardwareReadings: readonly HardwareReading[];
  addTypedReading(text: string): void;
  offerBenefits(customerId: string, menu?: boolean): Promise<boolean>;
}

export const CashMenuContext = createContext<CashMenuSupport | null>(null);
