// A receipt printer stand-in on the loopback for the end-to-end runs.
import { createServer, type Server } from "node:net";
import { readEscPos } from "../../web/devices/printing/testing/escposReader";

export interface Printer<Job = Buffer> {
  server: Server;
  port: number;
  jobs: Job[];
}

/**
 * A receipt printer on the loopback: every connection's bytes, once the sender ends
 * its side, are one job, kept as `read` makes it (the bytes themselves by default).
 */
// (The plain form comes last: `ReturnType<typeof startPrinter>` names its result.)
export function startPrinter<Job>(read: (bytes: Buffer) => Job): Promise<Printer<Job>>;
export function startPrinter(): Promise<Printer>;
export function startPrinter<Job>(read: (bytes: Buffer) => Job = (bytes) => bytes as Job): Promise<Printer<Job>> {
  const jobs: Job[] = [];
  const server = createServer((socket) => {
    const chunks: Buffer[] = [];
    socket.on("data", (chunk: Buffer) => chunks.push(chunk));
    socket.on("end", () => jobs.push(read(Buffer.concat(chunks))));
    socket.on("error", () => undefined);
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      done({ server, port: typeof address === "object" && address ? address.port : 0, jobs });
    }),
  );
}

/** A receipt printer on the loopback whose jobs are kept as the text lines they print. */
export function startLinePrinter(): Promise<Printer<string[]>> {
  return startPrinter((bytes) => readEscPos(new Uint8Array(bytes)).lines);
}
