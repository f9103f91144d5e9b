// Test-only reader of ESC/POS jobs: turns a job into a readable transcript
// (text decoded from PC850, commands named) and takes out its raster images
// and QR payloads. It knows only the commands this program sends and throws on
// anything else, so a stray control byte in a job fails the test that reads it.
import { execFileSync } from "node:child_process";
import type { RasterImage } from "../raster";

export interface QrRead {
  readonly data: string;
  readonly model: number;
  readonly moduleSize: number;
  readonly level: string;
}

export interface EscPosReading {
  /** One entry per printed line (its text) or command ("[bold on]"); text cut short by a command ends in "[no LF]". */
  readonly transcript: string[];
  /** The printed text lines only. */
  readonly lines: string[];
  /** Raster images, each as wide as its whole bytes per row (padding bits included). */
  readonly images: RasterImage[];
  readonly qrCodes: QrRead[];
}

let upperHalf: string[] | undefined;

/** Bytes 128-255 of code page 850 as the system's iconv decodes them. */
function pc850UpperHalf(): string[] {
  if (!upperHalf) {
    const bytes = Buffer.from(Array.from({ length: 128 }, (_, i) => 128 + i));
    upperHalf = Array.from(execFileSync("iconv", ["-f", "CP850", "-t", "UTF-8"], { input: bytes }).toString("utf8"));
    if (upperHalf.length !== 128) throw new Error("iconv did not decode CP850 byte for byte");
  }
  return upperHalf;
}

const ESC = 27;
const GS = 29;
const LF = 10;
const ALIGNMENTS = ["left", "center", "right"];
const QR_LEVELS: Record<number, string> = { 48: "L", 49: "M", 50: "Q", 51: "H" };

export function readEscPos(job: ArrayLike<number>): EscPosReading {
  const bytes = Array.from(job);
  const transcript: string[] = [];
  const lines: string[] = [];
  const images: RasterImage[] = [];
  const qrCodes: QrRead[] = [];
  const qr = { model: 0, moduleSize: 0, level: "?", data: null as string | null };
  let text = "";
  let i = 0;

  const need = (n: number, what: string) => {
    if (i + n > bytes.length) throw new Error(`job ends inside ${what} at byte ${i}`);
    const slice = bytes.slice(i, i + n);
    i += n;
    return slice;
  };
  const command = (entry: string) => {
    if (text !== "") {
      transcript.push(`${text}[no LF]`);
      text = "";
    }
    transcript.push(entry);
  };
  const decode = (data: number[]) => data.map(decodeByte).join("");

  while (i < bytes.length) {
    const start = i;
    const b = bytes[i++];
    if (b === LF) {
      transcript.push(text);
      lines.push(text);
      text = "";
    } else if ((b >= 32 && b <= 126) || b >= 128) {
      text += decodeByte(b);
    } else if (b === ESC) {
      const [op] = need(1, "ESC");
      if (op === 64) command("[init]");
      else if (op === 116) command(`[code page ${need(1, "ESC t")[0]}]`);
      else if (op === 97) {
        const [n] = need(1, "ESC a");
        command(`[align ${ALIGNMENTS[n] ?? n}]`);
      } else if (op === 69) command(`[bold ${need(1, "ESC E")[0] ? "on" : "off"}]`);
      else if (op === 100) command(`[feed ${need(1, "ESC d")[0]}]`);
      else if (op === 112) command(`[drawer ${need(3, "ESC p").join(" ")}]`);
      else throw new Error(`unknown command ESC ${op} at byte ${start}`);
    } else if (b === GS) {
      const [op] = need(1, "GS");
      if (op === 33) {
        const [n] = need(1, "GS !");
        command(n === 0 ? "[double off]" : n === 17 ? "[double on]" : `[size ${n}]`);
      } else if (op === 86) {
        const [m] = need(1, "GS V");
        command(m === 66 ? `[cut partial +${need(1, "GS V B")[0]}]` : `[cut ${m}]`);
      } else if (op === 40) {
        const [k, pL, pH] = need(3, "GS ( k");
        if (k !== 107) throw new Error(`unknown command GS ( ${k} at byte ${start}`);
        const body = need(pL + pH * 256, "GS ( k");
        const [cn, fn, ...params] = body;
        if (cn !== 49) throw new Error(`GS ( k for symbol ${cn} at byte ${start}`);
        if (fn === 65) qr.model = params[0] - 48;
        else if (fn === 67) qr.moduleSize = params[0];
        else if (fn === 69) qr.level = QR_LEVELS[params[0]] ?? String(params[0]);
        else if (fn === 80) qr.data = decode(params.slice(1));
        else if (fn === 81) {
          if (qr.data === null) throw new Error(`QR printed with no data stored at byte ${start}`);
          qrCodes.push({ data: qr.data, model: qr.model, moduleSize: qr.moduleSize, level: qr.level });
          command(`[qr module ${qr.moduleSize} level ${qr.level}] ${qr.data}`);
        } else throw new Error(`unknown QR function ${fn} at byte ${start}`);
      } else if (op === 118) {
        const [zero, m, xL, xH, yL, yH] = need(6, "GS v 0");
        if (zero !== 48 || m !== 0) throw new Error(`unknown raster mode at byte ${start}`);
        const rowBytes = xL + xH * 256;
        const height = yL + yH * 256;
        const data = need(rowBytes * height, "GS v 0 data");
        const width = rowBytes * 8;
        const pixels = Array.from({ length: width * height }, (_, p) => {
          const x = p % width;
          const y = Math.floor(p / width);
          return (data[y * rowBytes + (x >> 3)] & (0x80 >> (x & 7))) !== 0;
        });
        images.push({ width, height, pixels });
        command(`[image ${width}x${height}]`);
      } else throw new Error(`unknown command GS ${op} at byte ${start}`);
    } else {
      throw new Error(`control byte ${b} at byte ${start}`);
    }
  }
  if (text !== "") transcript.push(`${text}[no LF]`);
  return { transcript, lines, images, qrCodes };
}

function decodeByte(b: number): string {
  return b < 128 ? String.fromCharCode(b) : pc850UpperHalf()[b - 128];
}
