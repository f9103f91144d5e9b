// The host process.
import { invokeService } from "./invoke";

/** Starts the program again; the current process ends. */
export function restart(): Promise<void> {
  return invokeService("process", "restart");
}
