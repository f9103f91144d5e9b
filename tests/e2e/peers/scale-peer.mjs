// A checkout scale behind a pseudo-terminal (socat joins the terminal to this process's
// standard input and output). Each ENQ is answered as the mode file says at that moment:
//   firme        STX 01500 ETX
//   instavel:N   STX IIIII ETX for the first N enquiries of this mode, then STX 00750 ETX
//   sobrecarga   STX SSSSS ETX
//   muda         nothing at all
//   ruido        noise, then STX, blanks, 01500, CR, ETX, then a CR
//   partes       STX 02 ... 345 ETX, in two writes 30 ms apart
// Once it listens, it writes the file named by its second argument.
import { readFileSync, writeFileSync } from "node:fs";

const modeFile = process.argv[2];
const STX = 0x02;
const ETX = 0x03;
const frame = (text) => Buffer.from([STX, ...Buffer.from(text, "latin1"), ETX]);

let lastMode = "";
let enquiries = 0;

function answer() {
  const mode = readFileSync(modeFile, "utf8").trim();
  if (mode !== lastMode) {
    lastMode = mode;
    enquiries = 0;
  }
  enquiries += 1;
  const [name, arg] = mode.split(":");
  switch (name) {
    case "firme":
      return process.stdout.write(frame("01500"));
    case "instavel":
      return process.stdout.write(frame(enquiries <= Number(arg) ? "IIIII" : "00750"));
    case "sobrecarga":
      return process.stdout.write(frame("SSSSS"));
    case "ruido":
      return process.stdout.write(Buffer.concat([Buffer.from([0x00, 0x7f, 0x41]), frame("  01500\r"), Buffer.from([0x0d])]));
    case "partes":
      process.stdout.write(Buffer.from([STX, 0x30, 0x32]));
      return setTimeout(() => process.stdout.write(Buffer.from([0x33, 0x34, 0x35, ETX])), 30);
    default:
      return undefined;
  }
}

process.stdin.on("data", (chunk) => {
  for (const byte of chunk) if (byte === 0x05) answer();
});
process.stdin.on("end", () => process.exit(0));
writeFileSync(process.argv[3], "pronto");
