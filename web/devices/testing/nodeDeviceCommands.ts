// The host's printer_send_tcp and serial_exchange for tests that run in Node,
// so drivers reach real peers: a TCP listener on the loopback and a device
// behind a pseudo-terminal. Each does what the host's command does: connect,
// send, close; write the request, read until an ETX or the time-out.
import { constants, openSync, writeSync } from "node:fs";
import { connect } from "node:net";
import { ReadStream } from "node:tty";
import type { InvokeCommand } from "../printing/sendToPrinter";

const ETX = 0x03;

function sendTcp(host: string, port: number, data: number[], timeoutMs: number): Promise<null> {
  return new Promise((resolve, reject) => {
    const socket = connect({ host, port });
    socket.setTimeout(timeoutMs, () => socket.destroy(new Error(`impressora ${host}:${port} não respondeu`)));
    socket.once("error", (error) => reject(error.message));
    socket.once("connect", () => socket.end(Buffer.from(data)));
    socket.once("close", (failed) => {
      if (!failed) resolve(null);
    });
  });
}

function exchange(port: string, request: number[], timeoutMs: number): Promise<number[]> {
  let stream: ReadStream;
  let fd: number;
  try {
    fd = openSync(port, constants.O_RDWR | constants.O_NOCTTY | constants.O_NONBLOCK);
    stream = new ReadStream(fd); // closes the descriptor when destroyed
  } catch (error) {
    return Promise.reject(`não foi possível abrir ${port}: ${(error as Error).message}`);
  }
  return new Promise((resolve) => {
    stream.setRawMode(true);
    const reply: number[] = [];
    const finish = () => {
      clearTimeout(timer);
      stream.removeAllListeners("data");
      stream.destroy();
      resolve(reply);
    };
    const timer = setTimeout(finish, timeoutMs);
    stream.on("data", (chunk: Buffer) => {
      reply.push(...chunk);
      if (chunk.includes(ETX)) finish();
    });
    stream.on("error", finish);
    writeSync(fd, Buffer.from(request));
  });
}

/** An `InvokeCommand` that runs the two device commands in this process. */
export const nodeDeviceCommands: InvokeCommand = async (cmd, args) => {
  switch (cmd) {
    case "printer_send_tcp":
      return sendTcp(String(args.host), Number(args.port), args.data as number[], Number(args.timeoutMs));
    case "serial_exchange":
      return exchange(String(args.port), args.request as number[], Number(args.timeoutMs));
    default:
      throw `comando desconhecido: ${cmd}`;
  }
};
