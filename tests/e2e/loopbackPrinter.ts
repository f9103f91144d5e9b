// A receipt printer stand-in on the loopback for the end-to-end runs.
import { createServer, type Server } from "node:net";

export interface Printer {
  server: Server;
  port: number;
  jobs: Buffer[];
}

/** A receipt printer on the loopback: every connection's bytes are one job. */
export function startPrinter(): Promise<Printer> {
  const jobs: Buffer[] = [];
  const server = createServer((socket) => {
    const chunks: Buffer[] = [];
    socket.on("data", (chunk: Buffer) => chunks.push(chunk));
    socket.on("end", () => jobs.push(Buffer.concat(chunks)));
    socket.on("error", () => undefined);
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      done({ server, port: typeof address === "object" && address ? address.port : 0, jobs });
    }),
  );
}
