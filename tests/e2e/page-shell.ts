// Bundled by the end-to-end runner and injected into a page of the real host, so
// the tests drive the host through the page's own shell interface.
import { emit, listen } from "../../web/shell/events";
import { invoke, invokeService } from "../../web/shell/invoke";
import { createWindow, findWindow, windowLabels } from "../../web/shell/windows";
import { pageChecks } from "./page-checks";
import { updateChecks } from "./update-checks";
import { pageDevices } from "./page-devices";
import { syncChecks } from "./page-sync";

(globalThis as Record<string, unknown>).varuShell = {
  invoke,
  invokeService,
  listen,
  emit,
  createWindow,
  findWindow,
  windowLabels,
  ...pageChecks,
  ...updateChecks,
  ...pageDevices,
  ...syncChecks,
};
