// Page-side steps of the device checks: the scale and TEF drivers of the web application,
// run inside the real host's page over the host's own serial and TEF file commands.
import { openScaleTransport, readWeight, type ReadWeightOptions, type ScaleReading } from "../../web/devices/scale";
import { tefConfirm, tefSale, type TefRequest, type TefResult } from "../../web/devices/tef";
import { openTefTransport, type TefFolders } from "../../web/devices/tefTransport";

/** Weighs on the scale at `port` (9600 baud) and answers the reading with how many ms it took. */
async function weigh(port: string, options: ReadWeightOptions = {}): Promise<{ reading: ScaleReading; ms: number }> {
  const transport = openScaleTransport({ enabled: true, protocol: "toledo", port, baudRate: 9600 });
  if (!transport) throw new Error("balança desligada");
  const start = performance.now();
  const reading = await readWeight(transport, "toledo", options);
  return { reading, ms: Math.round(performance.now() - start) };
}

/** One card sale through the manager's folders; answers the result and the messages shown. */
async function tefSaleIn(
  folders: TefFolders,
  request: TefRequest,
  options: { timeoutMs: number; statusTimeoutMs?: number },
): Promise<{ result: TefResult; messages: string[] }> {
  const messages: string[] = [];
  const result = await tefSale(openTefTransport(folders), request, { ...options, onMessage: (text) => messages.push(text) });
  return { result, messages };
}

async function tefConfirmIn(folders: TefFolders, result: TefResult, keep: boolean): Promise<void> {
  await tefConfirm(openTefTransport(folders), result, keep);
}

export const pageDevices = { weigh, tefSaleIn, tefConfirmIn };
